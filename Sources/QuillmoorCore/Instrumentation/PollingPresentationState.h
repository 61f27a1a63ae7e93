// How visible the main window is; the polling cadence follows it.
#pragma once

#include <QString>
#include <QStringView>
#include <array>
#include <optional>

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

QString rawValue(PollingPresentationState state);
std::optional<PollingPresentationState> pollingPresentationStateFromRaw(QStringView raw);

}  // namespace quillmoor::core
