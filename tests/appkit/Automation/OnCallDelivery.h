// Runs a step as a call is delivered to an object on the bus, just before the object's method runs: what becomes
// of a call that had reached the program when something changed there (the program began to end).
#pragma once

#include <QEvent>
#include <QObject>

#include <functional>
#include <utility>

namespace quillmoor::appkit::testing {

class OnCallDelivery final : public QObject {
public:
    // Watches `object` while this lives.
    OnCallDelivery(QObject &object, std::function<void()> step) : step_(std::move(step)) {
        object.installEventFilter(this);
    }

    // Calls from the bus reach the object's thread as meta-call events.
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::MetaCall) step_();
        return false;
    }

private:
    std::function<void()> step_;
};

}  // namespace quillmoor::appkit::testing
