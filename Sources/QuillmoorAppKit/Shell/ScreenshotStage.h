// How screenshot mode dresses the main window: the marketing tree, its histories and expanded rows put
// straight into the store (no polling), the featured process selected, and a forced light or dark look.
#pragma once

#include <QPalette>

#include <optional>

#include "RunModes/UITestRuntime.h"

namespace quillmoor::core {
class ProcessStore;
}

namespace quillmoor::appkit::ScreenshotStage {

enum class Appearance { light, dark };

// The process shown in the inspector of the screenshots.
inline constexpr int32_t kFeaturedPID = 1236;

// Only in screenshot mode; dark wins when both switches are given.
std::optional<Appearance> forcedAppearance(const core::UITestRuntime::ProcessInfo &info);
QPalette palette(Appearance appearance);

// The first marketing snapshot, marked ready, with the fixture histories and expanded rows.
void applyFixtures(core::ProcessStore &store);
// Run once the window has settled (half a second later in the program): the expanded rows again and the
// featured process selected. The caller then reloads the inspector.
void settle(core::ProcessStore &store);

}  // namespace quillmoor::appkit::ScreenshotStage
