// A GPU time source that hands out scripted scan results, for tests of what consumes scans.
#pragma once

#include <deque>

#include "gpu/GpuTimeSource.h"

namespace quillmoor::testing {

// Hands out queued scan results in order; an empty queue answers an empty map.
class ScriptedGpuSource final : public quillmoor::native::GpuTimeSource {
public:
    std::optional<quillmoor::native::GpuNanosByPid> scanGpuNanosByPid() override {
        ++scans;
        if (results.empty()) return quillmoor::native::GpuNanosByPid{};
        auto next = results.front();
        results.pop_front();
        return next;
    }
    std::deque<std::optional<quillmoor::native::GpuNanosByPid>> results;
    int scans = 0;
};

}  // namespace quillmoor::testing
