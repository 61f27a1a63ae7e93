#include "Instrumentation/PollingPresentationState.h"

namespace quillmoor::core {

QString rawValue(PollingPresentationState state) {
    switch (state) {
    case PollingPresentationState::active: return QStringLiteral("active");
    case PollingPresentationState::backgroundVisible: return QStringLiteral("backgroundVisible");
    case PollingPresentationState::hiddenOrMiniaturized: return QStringLiteral("hiddenOrMiniaturized");
    }
    return {};
}

std::optional<PollingPresentationState> pollingPresentationStateFromRaw(QStringView raw) {
    for (PollingPresentationState state : kAllPollingPresentationStates) {
        if (raw == rawValue(state)) return state;
    }
    return std::nullopt;
}

}  // namespace quillmoor::core
