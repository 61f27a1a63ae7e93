// Tells when the user puts the keyboard somewhere in a window: a key or a button pressed in it, or in a menu
// opened over it. Only what the window system delivers counts, never an event the program sends itself, so the
// program's own focus moves are not mistaken for the user's.
#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

class QWidget;

namespace quillmoor::appkit {

class KeyboardPlacementWatch final : public QObject {
    Q_OBJECT
public:
    // Watches the whole application for input to `window`; `placed` runs, before the input is handled, for each
    // press. The watch ends with `parent`.
    KeyboardPlacementWatch(QWidget &window, std::function<void()> placed, QObject *parent);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QWidget> window_;
    std::function<void()> placed_;
};

}  // namespace quillmoor::appkit
