// Whether the user is pointing at or scrolling the tree, which holds structural changes back. Reads no clock
// and no events: every input carries the time it happened (monotonic milliseconds), and the owner calls
// settle() at the deadline.
#pragma once

#include <QObject>

#include <optional>

namespace quillmoor::core {
struct DisplayTreeSnapshot;
}

namespace quillmoor::appkit {

class TreeInteractionHold final : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 scrollSettleDelayMs = 150;

    using QObject::QObject;

    bool isPointerOverTree() const { return pointerOver_; }
    bool isLiveScrolling() const { return liveScrolling_; }
    // When live scrolling ends unless more scrolling comes first; none while idle or while a drag is held.
    std::optional<qint64> settleDeadline() const { return deadline_; }

    void pointerEntered();
    void pointerExited();
    // A wheel step or a scrolling key: live at once, settled 150 ms after the last one.
    void scrolled(qint64 nowMs);
    // A scroll-bar drag is live for as long as the bar is held, and settles 150 ms after release.
    void scrollBarPressed();
    void scrollBarReleased(qint64 nowMs);
    // An inactive window can neither be pointed at nor scrolled: both end at once.
    void windowDeactivated();
    // Ends live scrolling when the deadline has passed.
    void settle(qint64 nowMs);

    // Whether holding `next` back while the pointer is over the tree keeps an order the user has seen: not
    // when nothing is shown yet, nor when the shown rows were arranged before any process had a CPU share and
    // `next` brings the first shares (the first poll measures none, so its order is only the pids').
    static bool holdKeepsASeenOrder(const core::DisplayTreeSnapshot *shown, const core::DisplayTreeSnapshot &next);

signals:
    void pointerPresenceChanged(bool over);
    void liveScrollChanged(bool live);

private:
    void setPointer(bool over);
    void startLive();
    void endLive();

    bool pointerOver_ = false;
    bool liveScrolling_ = false;
    bool dragging_ = false;
    std::optional<qint64> deadline_;
};

}  // namespace quillmoor::appkit
