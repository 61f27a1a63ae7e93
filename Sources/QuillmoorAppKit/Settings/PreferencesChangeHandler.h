// Saves and applies the preferences record once per distinct change while the settings window is shown,
// whichever part of the program made the change.
#pragma once

#include <optional>

#include "Persistence/AppPreferences.h"

namespace quillmoor::appkit {

class SettingsSession;

class PreferencesChangeHandler {
public:
    explicit PreferencesChangeHandler(SettingsSession &session) : session_(session) {}

    // The record as the window first shows it; that one is not handled.
    void begin();
    // Stops handling until the next begin().
    void end() { lastSeen_.reset(); }
    // Called after every announcement of the record. Applying a change writes the record again; such
    // nested announcements are handled after the current pass, so a clamped record is handled once more.
    void recordAnnounced();

private:
    void apply(const core::AppPreferences &record);

    SettingsSession &session_;
    std::optional<core::AppPreferences> lastSeen_;
    bool handling_ = false;
};

}  // namespace quillmoor::appkit
