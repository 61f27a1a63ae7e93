// Microseconds the native engine spent in the phases of its last successful poll.
#pragma once

#include <cstdint>

namespace quillmoor::core {

struct PollPhaseTiming {
    uint64_t enumerateMicros = 0;
    uint64_t cpuEnrichMicros = 0;
    uint64_t deltaMicros = 0;

    // Wraps modulo 2^64 rather than failing.
    uint64_t totalMicros() const { return enumerateMicros + cpuEnrichMicros + deltaMicros; }
    bool operator==(const PollPhaseTiming &) const = default;
};

}  // namespace quillmoor::core
