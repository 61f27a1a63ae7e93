// A GPU time source that hands out scripted scan results, for tests of what consumes scans.
#pragma once

#include <deque>

#include "gpu/GpuTimeSource.h"

namespace quillmoor::testing {

// Hands out queued scan results in order; an empty queue answers an empty map.
class ScriptedGpuSource final : public quillmoor::native::GpuTimeSource {
public:
    bool available() override {
        ++availabilityQuestions;
        return answersAvailable;
    }
    std::optional<quillmoor::native::GpuNanosByPid>
    scanGpuNanosByPid(const std::vector<quillmoor::native::ProcessRecord> &) override {
        ++scans;
        if (results.empty()) return quillmoor::native::GpuNanosByPid{};
        auto next = results.front();
        results.pop_front();
        return next;
    }
    std::deque<std::optional<quillmoor::native::GpuNanosByPid>> results;
    int scans = 0;
    bool answersAvailable = true;
    int availabilityQuestions = 0;
};

}  // namespace quillmoor::testing
