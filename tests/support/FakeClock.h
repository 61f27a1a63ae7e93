// A clock the test moves by hand.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/Clock.h"

namespace quillmoor::testing {

// Keeps the two readings in separate atomics, so setMonotonic and setWall can move one apart from
// the other.
class FakeClock final : public quillmoor::native::Clock {
public:
    explicit FakeClock(uint64_t monotonicNs = 1'000'000'000u, uint64_t wallNs = 1'700'000'000'000'000'000u)
        : mono_(monotonicNs), wall_(wallNs) {}

    uint64_t monotonicNanos() const noexcept override { return mono_.load(); }
    uint64_t wallUnixNanos() const noexcept override { return wall_.load(); }

    // Adds the same step to both readings, one after the other, so a concurrent reader may see
    // only mono_ moved.
    void advance(uint64_t ns) {
        mono_ += ns;
        wall_ += ns;
    }
    void setMonotonic(uint64_t ns) { mono_ = ns; }
    void setWall(uint64_t ns) { wall_ = ns; }

private:
    std::atomic<uint64_t> mono_;
    std::atomic<uint64_t> wall_;
};

}  // namespace quillmoor::testing
