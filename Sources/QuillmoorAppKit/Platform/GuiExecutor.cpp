// Production hop to the GUI thread: queued invocations and single-shot timers on the context object.
#include "Platform/GuiExecutor.h"

#include "Support/NextTurn.h"

namespace quillmoor::appkit {

void QueuedGuiExecutor::post(std::function<void()> task) { context_.post(std::move(task)); }

void QueuedGuiExecutor::postDelayed(std::chrono::milliseconds delay, std::function<void()> task) {
    if (QObject *context = context_.get()) core::NextTurn::post(context, std::move(task), delay);
}

}  // namespace quillmoor::appkit
