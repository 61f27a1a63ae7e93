/*
 * Keeps the pending callback beside a QTimer: arming sets both, and a shot or a cancel empties the
 * callback, so whatever it captured is not held past its use.
 */
#include "Inspector/InspectorLoopTimer.h"

#include <QTimer>

#include <algorithm>
#include <cstdint>

namespace quillmoor::appkit {
namespace {

class QtInspectorLoopTimer final : public InspectorLoopTimer {
public:
    QtInspectorLoopTimer() {
        timer_.setSingleShot(true);
        timer_.setTimerType(Qt::CoarseTimer);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            // The callback may arm the next shot, which replaces `fire_`: run a moved-out copy.
            std::function<void()> fire = std::move(fire_);
            // A moved-from std::function has an unspecified value, so it is emptied explicitly.
            fire_ = nullptr;
            if (fire) fire();
        });
    }

    void arm(int64_t intervalMs, std::function<void()> fire) override {
        fire_ = std::move(fire);
        // Negative intervals become 0, so -5 fires on the next pass of the event loop, and long
        // ones are capped at the largest int QTimer takes.
        timer_.start(static_cast<int>(std::clamp<int64_t>(intervalMs, 0, int64_t{INT32_MAX})));
    }
    void cancel() override {
        timer_.stop();
        fire_ = nullptr;
    }
    bool isArmed() const override { return timer_.isActive(); }

private:
    QTimer timer_;
    std::function<void()> fire_;
};

}  // namespace

std::unique_ptr<InspectorLoopTimer> InspectorLoopTimer::qt() { return std::make_unique<QtInspectorLoopTimer>(); }

}  // namespace quillmoor::appkit
