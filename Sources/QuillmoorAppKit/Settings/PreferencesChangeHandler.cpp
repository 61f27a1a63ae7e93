/*
 * Compares the session's record with the last one handled and, while they differ, saves it and
 * passes three of its settings on to the session.
 */
#include "Settings/PreferencesChangeHandler.h"

#include "Settings/SettingsSession.h"

namespace quillmoor::appkit {

void PreferencesChangeHandler::begin() {
    lastSeen_ = session_.preferences();
}

void PreferencesChangeHandler::recordAnnounced() {
    if (!lastSeen_ || handling_) return;
    handling_ = true;
    while (lastSeen_ && session_.preferences() != *lastSeen_) {
        const core::AppPreferences record = session_.preferences();
        // Noted before apply(), so an end() during it stays in force and stops the loop.
        lastSeen_ = record;
        apply(record);
    }
    handling_ = false;
}

void PreferencesChangeHandler::apply(const core::AppPreferences &record) {
    session_.savePreferences(record);
    session_.setFreezeOnSelection(record.freezeOnSelection);
    session_.setInspectorRefreshIntervalMs(record.inspectorRefreshIntervalMs);
    session_.setNetworkThroughputEnabled(record.networkThroughputEnabled);
}

}  // namespace quillmoor::appkit
