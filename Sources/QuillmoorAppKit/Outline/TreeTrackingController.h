// Feeds a TreeInteractionHold from a scroll area's events: the pointer entering and leaving the viewport,
// wheel steps, scrolling keys, scroll-bar drags and the window losing activation; a timer on this object
// settles live scrolling at the hold's deadline.
#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>

#include "Outline/TreeInteractionHold.h"

class QAbstractScrollArea;
class QScrollBar;

namespace quillmoor::appkit {

class TreeTrackingController final : public QObject {
    Q_OBJECT
public:
    // `monotonicMs` defaults to a steady clock started with the controller.
    explicit TreeTrackingController(QAbstractScrollArea *area, std::function<qint64()> monotonicMs = {},
                                    QObject *parent = nullptr);

    TreeInteractionHold &hold() { return hold_; }
    const TreeInteractionHold &hold() const { return hold_; }
    // Runs the settle check now; the timer calls it at the deadline.
    void settleNow();

signals:
    void pointerPresenceChanged(bool overTree);
    void liveScrollChanged(bool live);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void watchScrollBar(QScrollBar *bar);
    void armTimer();

    // Plain objects: the filter still sees events while the area is being destroyed, when it is no longer a
    // scroll area and a typed pointer to it would be a wrong downcast.
    QPointer<QObject> area_;
    QPointer<QObject> viewport_;
    std::function<qint64()> now_;
    TreeInteractionHold hold_;
    QTimer settleTimer_;
};

}  // namespace quillmoor::appkit
