// The three ways the program runs: against this machine, against the small UI-test tree, or against the
// canned desktop of the screenshots. Decided once at start-up; each mode wires its own objects.
#pragma once

#include <cstdint>

#include "RunModes/UITestRuntime.h"

namespace quillmoor::appkit {

enum class RunMode { normal, uiTest, screenshot };

// Screenshot mode is asked first: it only ever comes with UI-test mode.
RunMode runModeOf(const core::UITestRuntime::ProcessInfo &info);
RunMode currentRunMode();

// The polling interval a test mode stores and starts with; none for a normal run.
struct RunModeSettings {
    bool usesFixtures = false;           // canned snapshots instead of the engine
    bool keepsPreferencesInMemory = false;  // never reads or writes the user's settings
    bool freezeOnSelection = true;       // false: the test modes turn freezing off
    int64_t startupPollingIntervalMs = 0;  // 0: none stored; polling starts with the window
    bool stopsPollingWhenHidden = true;

    static RunModeSettings of(RunMode mode);
};

}  // namespace quillmoor::appkit
