/*
 * Translates scroll-area events and scroll-bar signals into calls on the hold, stamped with the
 * controller's clock where the hold needs a time. After each input that can change the deadline,
 * armTimer() brings the single timer in step with it, and the timeout runs settleNow(). The hold's
 * two signals are passed on unchanged, so a listener need not know the hold.
 */
#include "Outline/TreeTrackingController.h"

#include <QAbstractScrollArea>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QScrollBar>

#include <memory>

namespace quillmoor::appkit {

namespace {
bool isScrollingKey(int key) {
    switch (key) {
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_Up:
    case Qt::Key_Down:
        return true;
    default:
        return false;
    }
}
}  // namespace

TreeTrackingController::TreeTrackingController(QAbstractScrollArea *area, std::function<qint64()> monotonicMs,
                                               QObject *parent)
    : QObject(parent != nullptr ? parent : area),
      area_(area),
      viewport_(area->viewport()),
      now_(std::move(monotonicMs)) {
    if (!now_) {
        // The lambda shares ownership of the timer, which therefore lives as long as the clock
        // function or a copy of it.
        auto timer = std::make_shared<QElapsedTimer>();
        timer->start();
        now_ = [timer] { return timer->elapsed(); };
    }
    settleTimer_.setSingleShot(true);
    connect(&settleTimer_, &QTimer::timeout, this, &TreeTrackingController::settleNow);
    connect(&hold_, &TreeInteractionHold::pointerPresenceChanged, this, &TreeTrackingController::pointerPresenceChanged);
    connect(&hold_, &TreeInteractionHold::liveScrollChanged, this, &TreeTrackingController::liveScrollChanged);

    area->viewport()->installEventFilter(this);
    area->installEventFilter(this);
    watchScrollBar(area->verticalScrollBar());
    watchScrollBar(area->horizontalScrollBar());
}

void TreeTrackingController::watchScrollBar(QScrollBar *bar) {
    connect(bar, &QAbstractSlider::sliderPressed, this, [this] {
        // Pressing clears the hold's deadline, so the armTimer() that follows stops a countdown
        // left by an earlier wheel step.
        hold_.scrollBarPressed();
        armTimer();
    });
    connect(bar, &QAbstractSlider::sliderReleased, this, [this] {
        hold_.scrollBarReleased(now_());
        armTimer();
    });
}

void TreeTrackingController::armTimer() {
    const auto deadline = hold_.settleDeadline();
    if (!deadline) {
        settleTimer_.stop();
        return;
    }
    // Starting a running timer restarts it, so one timer follows a moving deadline. With a
    // deadline of 1150 at time 1100 it waits 50 ms; a deadline already past gives 0 instead of a
    // negative interval.
    settleTimer_.start(static_cast<int>(std::max<qint64>(0, *deadline - now_())));
}

// Arms again after the check: if the timeout came a little before the deadline, the hold is still
// live and the remainder is waited out; once settled there is no deadline and the timer stays
// stopped.
void TreeTrackingController::settleNow() {
    hold_.settle(now_());
    armTimer();
}

// Observes without consuming: the base implementation returns false, so the area and its viewport
// still handle each event themselves.
bool TreeTrackingController::eventFilter(QObject *watched, QEvent *event) {
    if (viewport_ != nullptr && watched == viewport_) {
        switch (event->type()) {
        case QEvent::Enter:
            hold_.pointerEntered();
            break;
        case QEvent::Leave:
            hold_.pointerExited();
            break;
        case QEvent::Wheel:
            hold_.scrolled(now_());
            armTimer();
            break;
        default:
            break;
        }
    } else if (watched == area_ && event->type() == QEvent::KeyPress) {
        if (isScrollingKey(static_cast<QKeyEvent *>(event)->key())) {
            hold_.scrolled(now_());
            armTimer();
        }
    } else if (watched == area_ && event->type() == QEvent::WindowDeactivate) {
        // Qt tells every widget of a window that stops being active.
        hold_.windowDeactivated();
        armTimer();
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace quillmoor::appkit
