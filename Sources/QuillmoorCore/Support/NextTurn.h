// Runs a piece of work once on the next event-loop turn however often it was asked for before then: the
// stores announce a change before it happens, so reading at once would read the old values. Nothing runs
// once the owner, the object's parent, is gone. post() is the one-off form: work that must not run inside
// the current call (an answer goes back first, a step waits for the window to settle).
#pragma once

#include <QObject>

#include <chrono>
#include <functional>

namespace quillmoor::core {

class NextTurn final : public QObject {
    Q_OBJECT
public:
    NextTurn(std::function<void()> work, QObject *parent);

    // GUI thread: runs `work` once, after the current call has returned and `delay` has passed, unless
    // `context` is gone by then. Every call runs its own work, in the order posted when the delays are equal.
    static void post(QObject *context, std::function<void()> work, std::chrono::milliseconds delay = {});

    void schedule();
    // The work was done some other way meanwhile: the turn already asked for does nothing.
    void cancel() { scheduled_ = false; }
    bool isScheduled() const { return scheduled_; }

private:
    void run();

    std::function<void()> work_;
    bool scheduled_ = false;
};

}  // namespace quillmoor::core
