// Whether the welcome sheet shows, and whether the updater starts: both stay quiet during UI tests.
#pragma once

#include <cstdint>

#include "RunModes/UITestRuntime.h"

namespace quillmoor::core {

struct OnboardingFlow {
    static constexpr int64_t currentVersion = 1;
};

struct OnboardingGate {
    static bool shouldPresent(int64_t seenVersion, int64_t currentVersion, bool isUITest) {
        return seenVersion < currentVersion && !isUITest;
    }
};

struct AppUpdatePolicy {
    static bool shouldStartUpdater(bool isUITestActive) { return !isUITestActive; }
    static bool shouldStartUpdater() { return shouldStartUpdater(UITestRuntime::isActive()); }
};

}  // namespace quillmoor::core
