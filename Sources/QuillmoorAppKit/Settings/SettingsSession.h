// What the settings window needs of the application: the published preferences record and the few
// operations that apply a setting beyond storing it. The record's owner announces its writes to the window
// (PreferencesWindow::preferencesAnnounced).
#pragma once

#include <QString>
#include <cstdint>
#include <functional>

#include "Model/NetworkThroughputStatus.h"
#include "Persistence/AppPreferences.h"

namespace quillmoor::appkit {

class SettingsSession {
public:
    virtual ~SettingsSession() = default;

    virtual const core::AppPreferences &preferences() const = 0;
    // Replaces the whole record and announces it (even when equal), then recomputes the polling cadence.
    // Does not save.
    virtual void setPreferences(const core::AppPreferences &preferences) = 0;
    // Saves the whole record through the preferences store.
    virtual void savePreferences(const core::AppPreferences &preferences) = 0;
    // The process store's flag; it only affects the next selection.
    virtual void setFreezeOnSelection(bool on) = 0;
    // Stores max(value, 500), saves the record and restarts the inspector refresh loop.
    virtual void setInspectorRefreshIntervalMs(int64_t milliseconds) = 0;
    // Stores the flag and saves the record.
    virtual void setNetworkThroughputEnabled(bool on) = 0;
    // Read when the privacy tab is built; not observed.
    virtual core::NetworkThroughputStatus networkThroughputStatus() const = 0;

    // Brings the welcome sheet up over the main window; the record is left alone.
    virtual void showWelcomeTour() = 0;
    // Stores onboarding version 0, saves, then brings the welcome sheet up.
    virtual void resetOnboarding() = 0;

    // The application's diagnostics report as plain text, ending with "---" and the helper's report.
    // Gathering may take a while; `done` is called on the GUI thread.
    virtual void buildDiagnosticsText(std::function<void(QString)> done) = 0;
};

}  // namespace quillmoor::appkit
