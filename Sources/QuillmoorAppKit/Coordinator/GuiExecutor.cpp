// Production hop to the GUI thread: queued invocations and single-shot timers on the context object.
#include "Coordinator/GuiExecutor.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QTimer>

namespace quillmoor::appkit {

void QueuedGuiExecutor::post(std::function<void()> task) {
    // Any thread. The context can be destroyed on the GUI thread meanwhile, so it is looked at only there:
    // the task goes to the application object, which outlives every context, with a copy of the guard
    // (copying it is safe on any thread; reading the object it guards is not).
    QCoreApplication *application = QCoreApplication::instance();
    if (!application) return;
    QMetaObject::invokeMethod(
        application,
        [guard = context_, task = std::move(task)] {
            if (guard) task();
        },
        Qt::QueuedConnection);
}

void QueuedGuiExecutor::postDelayed(std::chrono::milliseconds delay, std::function<void()> task) {
    if (QObject *context = context_.data()) QTimer::singleShot(delay, context, std::move(task));
}

}  // namespace quillmoor::appkit
