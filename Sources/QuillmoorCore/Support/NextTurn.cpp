/*
 * Merges repeated requests into one queued call: a flag set by the first turns later ones away
 * until the call runs.
 */
#include "Support/NextTurn.h"

#include <QMetaObject>
#include <QTimer>

namespace quillmoor::core {

NextTurn::NextTurn(std::function<void()> work, QObject *parent) : QObject(parent), work_(std::move(work)) {}

void NextTurn::post(QObject *context, std::function<void()> work, std::chrono::milliseconds delay) {
    QTimer::singleShot(delay, context, std::move(work));
}

void NextTurn::schedule() {
    if (scheduled_) {
        return;
    }
    scheduled_ = true;
    QMetaObject::invokeMethod(this, &NextTurn::run, Qt::QueuedConnection);
}

void NextTurn::run() {
    // After a cancel and a new schedule two calls are queued; the first works, the second stops
    // here.
    if (!scheduled_) {
        return;
    }
    // Cleared first, so work that schedules again gets another turn.
    scheduled_ = false;
    work_();
}

}  // namespace quillmoor::core
