/*
 * Decides from a copy of the state which page, message and marks the tree container shows.
 * Readiness picks the page first; a failed poll then takes precedence over the page's other
 * messages, and the marks are worked out for the live page alone.
 */
#include "Outline/ProcessTreeContainerPresentation.h"

namespace quillmoor::appkit {

ProcessTreeContainerPresentation ProcessTreeContainerPresentation::compute(const ProcessTreeContainerState &state,
                                                                           bool revealLoadingPlaceholder) {
    ProcessTreeContainerPresentation out;
    // A failed poll matters only while there is nothing live to show instead.
    const bool unavailable = state.lastPollError.has_value() && state.liveProcessesEmpty;
    if (!state.isLiveTreeReady) {
        out.page = Page::placeholder;
        if (unavailable) {
            out.message = Message::unavailable;
            out.messageBody = *state.lastPollError;
        } else if (state.isPollingStopped) {
            // Nothing is loading: the user is told at once what brings the rows.
            out.message = Message::pollingStopped;
        } else if (revealLoadingPlaceholder) {
            out.message = Message::loading;
        }
        // Returns before the marks are set, so a placeholder has no scrim, border, hairline or
        // pill even when the state is frozen.
        return out;
    }
    out.page = Page::liveTree;
    if (unavailable) {
        out.message = Message::unavailable;
        out.messageBody = *state.lastPollError;
    } else if (state.visibleRootsEmpty && !state.searchQuery.isEmpty()) {
        out.message = Message::noMatches;
        out.messageBody = state.searchQuery;
    }
    // Frozen outranks browsing, and both outrank the pill: with all three flags set, scrim and
    // border show, but neither hairline nor pill.
    out.frozenScrim = state.isFrozen || state.isBrowsingSavedSnapshot;
    out.frozenBorder = state.isFrozen;
    out.browsingHairline = state.isBrowsingSavedSnapshot && !state.isFrozen;
    out.reorderPill = state.isReorderHeldForPointer && !state.isFrozen && !state.isBrowsingSavedSnapshot;
    return out;
}

}  // namespace quillmoor::appkit
