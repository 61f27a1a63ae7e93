// How visible the main window is; the polling cadence follows it.
#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace quillmoor::core {

enum class PollingPresentationState {
    active,
    backgroundVisible,
    hiddenOrMiniaturized,
};

inline constexpr std::array<PollingPresentationState, 3> kAllPollingPresentationStates{
    PollingPresentationState::active,
    PollingPresentationState::backgroundVisible,
    PollingPresentationState::hiddenOrMiniaturized,
};

const char *rawValue(PollingPresentationState state);
std::optional<PollingPresentationState> pollingPresentationStateFromRaw(std::string_view raw);

}  // namespace quillmoor::core
