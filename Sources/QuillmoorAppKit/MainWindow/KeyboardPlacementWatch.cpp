#include "MainWindow/KeyboardPlacementWatch.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

namespace quillmoor::appkit {

KeyboardPlacementWatch::KeyboardPlacementWatch(QWidget &window, std::function<void()> placed, QObject *parent)
    : QObject(parent), window_(&window), placed_(std::move(placed)) {
    // Key presses go to whichever widget has the keyboard, so only the application sees them all.
    qApp->installEventFilter(this);
}

bool KeyboardPlacementWatch::eventFilter(QObject *watched, QEvent *event) {
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        break;
    default:
        return false;
    }
    if (!event->spontaneous() || !watched->isWidgetType() || !window_) return false;
    // A menu is a window of its own: it counts for the window it was opened from, through its submenus.
    const QWidget *receiver = static_cast<QWidget *>(watched)->window();
    while (receiver->windowType() == Qt::Popup && receiver->parentWidget() != nullptr) {
        receiver = receiver->parentWidget()->window();
    }
    if (receiver == window_) placed_();
    return false;
}

}  // namespace quillmoor::appkit
