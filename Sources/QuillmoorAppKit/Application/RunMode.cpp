/*
 * Derives the run mode from the process information and maps each mode to a fixed set of start-up
 * settings. Screenshot mode wins over UI-test mode when both apply, and a process with neither
 * runs normally.
 */
#include "Application/RunMode.h"

namespace quillmoor::appkit {

RunMode runModeOf(const core::UITestRuntime::ProcessInfo &info) {
    if (core::UITestRuntime::screenshotMode(info)) return RunMode::screenshot;
    if (core::UITestRuntime::isActive(info)) return RunMode::uiTest;
    return RunMode::normal;
}

RunMode currentRunMode() { return runModeOf(core::UITestRuntime::currentProcess()); }

RunModeSettings RunModeSettings::of(RunMode mode) {
    switch (mode) {
    case RunMode::uiTest:
        return {.usesFixtures = true,
                .keepsPreferencesInMemory = true,
                .freezeOnSelection = false,
                .startupPollingIntervalMs = 250,
                .stopsPollingWhenHidden = true};
    // Unlike the UI tests, polls every 1000 ms rather than 250 and goes on while the window is
    // hidden.
    case RunMode::screenshot:
        return {.usesFixtures = true,
                .keepsPreferencesInMemory = true,
                .freezeOnSelection = false,
                .startupPollingIntervalMs = 1000,
                .stopsPollingWhenHidden = false};
    case RunMode::normal:
        break;
    }
    // A normal run takes the defaults declared with the struct.
    return {};
}

}  // namespace quillmoor::appkit
