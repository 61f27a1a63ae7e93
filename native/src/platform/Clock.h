// The clocks the engine reads, behind a seam so tests can drive time.
#pragma once

#include <cstdint>

namespace quillmoor::native {

class Clock {
public:
    virtual ~Clock() = default;
    // Monotonic instant in nanoseconds (arbitrary origin).
    virtual uint64_t monotonicNanos() const noexcept = 0;
    // Wall-clock time since 1970 in nanoseconds; 0 for a time before 1970.
    virtual uint64_t wallUnixNanos() const noexcept = 0;
};

class SystemClock final : public Clock {
public:
    uint64_t monotonicNanos() const noexcept override;
    uint64_t wallUnixNanos() const noexcept override;
    static const SystemClock &instance() noexcept;
};

// Wall milliseconds as the engine reports them: seconds * 1000 + nanoseconds / 1e6.
inline uint64_t wallMillis(const Clock &clock) noexcept { return clock.wallUnixNanos() / 1000000u; }

}  // namespace quillmoor::native
