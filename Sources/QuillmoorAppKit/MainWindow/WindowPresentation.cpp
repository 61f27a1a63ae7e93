/*
 * Reduces the window facts to one polling state by testing them in order, so an active window
 * counts as active even when it is not reported as exposed.
 */
#include "MainWindow/WindowPresentation.h"

namespace quillmoor::appkit {

using core::PollingPresentationState;

PollingPresentationState presentationState(const WindowPresentationFacts &facts) {
    if (facts.minimized || !facts.visible) {
        return PollingPresentationState::hiddenOrMiniaturized;
    }
    if (facts.active) {
        return PollingPresentationState::active;
    }
    return facts.exposed ? PollingPresentationState::backgroundVisible : PollingPresentationState::hiddenOrMiniaturized;
}

}  // namespace quillmoor::appkit
