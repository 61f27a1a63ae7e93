/*
 * Tracks pointer presence and live scrolling as two separate states and signals each only when it
 * flips. Scrolling input starts live scrolling and sets a deadline, which settle() later compares
 * with the time it is given. While a scroll-bar drag is held there is no deadline, so settle()
 * cannot end the scrolling before the release sets one.
 */
#include "Outline/TreeInteractionHold.h"

#include <algorithm>

#include "Tree/DisplayTreeSnapshot.h"

namespace quillmoor::appkit {

void TreeInteractionHold::setPointer(bool over) {
    if (pointerOver_ == over) return;
    pointerOver_ = over;
    emit pointerPresenceChanged(over);
}

void TreeInteractionHold::startLive() {
    if (liveScrolling_) return;
    liveScrolling_ = true;
    emit liveScrollChanged(true);
}

// Deadline and drag are cleared even when nothing was live; a bar release that follows a window
// deactivation then finds no drag and sets no new deadline.
void TreeInteractionHold::endLive() {
    deadline_.reset();
    dragging_ = false;
    if (!liveScrolling_) return;
    liveScrolling_ = false;
    emit liveScrollChanged(false);
}

void TreeInteractionHold::pointerEntered() { setPointer(true); }

void TreeInteractionHold::pointerExited() { setPointer(false); }

void TreeInteractionHold::scrolled(qint64 nowMs) {
    startLive();
    // Each step moves the deadline on: steps at 1000 and 1100 settle at 1250, not at 1150.
    if (!dragging_) deadline_ = nowMs + scrollSettleDelayMs;
}

void TreeInteractionHold::scrollBarPressed() {
    dragging_ = true;
    deadline_.reset();
    startLive();
}

void TreeInteractionHold::scrollBarReleased(qint64 nowMs) {
    if (!dragging_) return;
    dragging_ = false;
    deadline_ = nowMs + scrollSettleDelayMs;
}

void TreeInteractionHold::windowDeactivated() {
    setPointer(false);
    endLive();
}

void TreeInteractionHold::settle(qint64 nowMs) {
    if (deadline_ && nowMs >= *deadline_) endLive();
}

namespace {
bool anyCPUShare(const core::DisplayTreeSnapshot &tree) {
    return std::any_of(tree.summariesByIdentity.begin(), tree.summariesByIdentity.end(),
                       [](const auto &entry) { return entry.second.cpuPercent > 0; });
}
}  // namespace

bool TreeInteractionHold::holdKeepsASeenOrder(const core::DisplayTreeSnapshot *shown,
                                              const core::DisplayTreeSnapshot &next) {
    if (shown == nullptr) return false;
    // Without any share on either side the order is still held; only a first share in `next` lets
    // it through.
    return anyCPUShare(*shown) || !anyCPUShare(next);
}

}  // namespace quillmoor::appkit
