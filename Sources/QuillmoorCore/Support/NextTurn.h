// Runs a piece of work once on the next event-loop turn however often it was asked for before then: the
// stores announce a change before it happens, so reading at once would read the old values. Nothing runs
// once the owner, the object's parent, is gone.
#pragma once

#include <QObject>

#include <functional>

namespace quillmoor::core {

class NextTurn final : public QObject {
    Q_OBJECT
public:
    NextTurn(std::function<void()> work, QObject *parent);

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
