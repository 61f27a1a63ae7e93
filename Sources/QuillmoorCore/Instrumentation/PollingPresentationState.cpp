// Text forms of the presentation states, as the diagnostics carry them.
#include "Instrumentation/PollingPresentationState.h"

namespace quillmoor::core {

const char *rawValue(PollingPresentationState state) {
    switch (state) {
    case PollingPresentationState::active: return "active";
    case PollingPresentationState::backgroundVisible: return "backgroundVisible";
    case PollingPresentationState::hiddenOrMiniaturized: return "hiddenOrMiniaturized";
    }
    // Reached only by a value outside the enumeration.
    return "";
}

// Compares the text with what rawValue() gives for each listed state, so both directions share one
// table. The match is exact: "active" is found, while "Active" or an empty text gives nothing.
std::optional<PollingPresentationState> pollingPresentationStateFromRaw(std::string_view raw) {
    for (PollingPresentationState state : kAllPollingPresentationStates) {
        if (raw == rawValue(state)) return state;
    }
    return std::nullopt;
}

}  // namespace quillmoor::core
