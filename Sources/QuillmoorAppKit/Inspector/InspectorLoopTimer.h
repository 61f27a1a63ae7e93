// The one-shot timer the inspector loop re-arms after each pass; tests fire it by hand.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

class QObject;

namespace quillmoor::appkit {

class InspectorLoopTimer {
public:
    virtual ~InspectorLoopTimer() = default;
    // Replaces any armed shot; `fire` runs once on the GUI thread after `intervalMs`.
    virtual void arm(int64_t intervalMs, std::function<void()> fire) = 0;
    virtual void cancel() = 0;
    virtual bool isArmed() const = 0;

    // A single-shot QTimer on the thread of the caller (the GUI thread).
    static std::unique_ptr<InspectorLoopTimer> qt();
};

}  // namespace quillmoor::appkit
