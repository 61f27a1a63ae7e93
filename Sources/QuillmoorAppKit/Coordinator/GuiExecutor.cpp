// Production hop to the GUI thread: queued invocations and single-shot timers on the context object.
#include "Coordinator/GuiExecutor.h"

#include <QMetaObject>
#include <QTimer>

namespace quillmoor::appkit {

void QueuedGuiExecutor::post(std::function<void()> task) {
    QObject *context = context_.data();
    if (!context) return;
    QPointer<QObject> guard(context);
    QMetaObject::invokeMethod(
        context,
        [guard, task = std::move(task)] {
            if (guard) task();
        },
        Qt::QueuedConnection);
}

void QueuedGuiExecutor::postDelayed(std::chrono::milliseconds delay, std::function<void()> task) {
    if (QObject *context = context_.data()) QTimer::singleShot(delay, context, std::move(task));
}

}  // namespace quillmoor::appkit
