#include "Outline/TreeInteractionHold.h"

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

}  // namespace quillmoor::appkit
