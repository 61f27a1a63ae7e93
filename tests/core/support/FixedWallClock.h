// A wall clock that a test sets by hand.
#pragma once

#include <QTimeZone>
#include <mutex>

#include "Support/WallClock.h"

namespace quillmoor::testing {

class FixedWallClock final : public quillmoor::core::WallClock {
public:
    explicit FixedWallClock(qint64 unixMs = 1'700'000'000'000) : ms_(unixMs) {}
    QDateTime now() const override { return QDateTime::fromMSecsSinceEpoch(ms_.load(), QTimeZone::utc()); }
    void set(qint64 unixMs) { ms_ = unixMs; }
    void advanceMs(qint64 ms) { ms_ += ms; }

private:
    std::atomic<qint64> ms_;
};

}  // namespace quillmoor::testing
