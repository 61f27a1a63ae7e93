// The hop from a background thread to the GUI thread, and delayed work on the GUI thread, behind one seam
// so tests decide when queued work runs.
#pragma once

#include <QObject>

#include <chrono>
#include <functional>

#include "Support/GuiReceiver.h"

namespace quillmoor::appkit {

class GuiExecutor {
public:
    virtual ~GuiExecutor() = default;
    // Any thread: runs `task` on the GUI thread later, in the order of posting.
    virtual void post(std::function<void()> task) = 0;
    // GUI thread: runs `task` on the GUI thread once `delay` has passed.
    virtual void postDelayed(std::chrono::milliseconds delay, std::function<void()> task) = 0;
};

// Queued calls on a context object's thread; nothing runs once the context is gone.
class QueuedGuiExecutor final : public GuiExecutor {
public:
    explicit QueuedGuiExecutor(QObject *context) : context_(context) {}
    void post(std::function<void()> task) override;
    void postDelayed(std::chrono::milliseconds delay, std::function<void()> task) override;

private:
    core::GuiReceiver<QObject> context_;
};

}  // namespace quillmoor::appkit
