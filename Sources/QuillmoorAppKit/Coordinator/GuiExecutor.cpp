// Production hop to the GUI thread: queued invocations and single-shot timers on the context object.
#include "Coordinator/GuiExecutor.h"

#include <QTimer>

namespace quillmoor::appkit {

void QueuedGuiExecutor::post(std::function<void()> task) { context_.post(std::move(task)); }

void QueuedGuiExecutor::postDelayed(std::chrono::milliseconds delay, std::function<void()> task) {
    if (QObject *context = context_.get()) QTimer::singleShot(delay, context, std::move(task));
}

}  // namespace quillmoor::appkit
