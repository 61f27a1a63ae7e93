// One change reported by a poll; it carries a pid, not an identity, and belongs to its snapshot.
#pragma once

#include <cstdint>
#include <optional>

namespace quillmoor::core {

// Raw values equal the engine's mutation kinds; 0 is not a kind.
enum class ProcessMutationKind : uint32_t {
    spawned = 1,
    terminated = 2,
    metricUpdated = 3,
    reparented = 4,
    statusChanged = 5,
};

inline std::optional<ProcessMutationKind> processMutationKindFromRaw(uint32_t raw) {
    if (raw < 1 || raw > 5) {
        return std::nullopt;
    }
    return static_cast<ProcessMutationKind>(raw);
}
inline uint32_t rawValue(ProcessMutationKind kind) { return static_cast<uint32_t>(kind); }

struct ProcessMutation {
    ProcessMutationKind kind = ProcessMutationKind::metricUpdated;
    int32_t pid = 0;
    int32_t parentPid = 0;
    double cpuPercent = 0;
    double gpuPercent = 0;
    uint64_t rssBytes = 0;
    uint32_t status = 0;  // the engine's raw status value, not converted

    bool operator==(const ProcessMutation &) const = default;
};

}  // namespace quillmoor::core
