// Raw values and display words of the process status.
#include "Model/ProcessStatus.h"

namespace quillmoor::core {

// Converts raw status numbers to the enum and the enum to display words. JSON decoding reads a
// number and sends it through the same range check as any other raw value.
std::optional<ProcessStatus> processStatusFromRaw(uint32_t raw) {
    // Relies on the values running from 0 without gaps and on unknown being the highest: 4 is
    // accepted, 5 is not.
    if (raw > rawValue(ProcessStatus::unknown)) {
        return std::nullopt;
    }
    return static_cast<ProcessStatus>(raw);
}

const char *displayName(ProcessStatus status) {
    switch (status) {
    case ProcessStatus::running:
        return "running";
    case ProcessStatus::sleeping:
        return "sleeping";
    case ProcessStatus::stopped:
        return "stopped";
    case ProcessStatus::zombie:
        return "zombie";
    case ProcessStatus::unknown:
        // Shares the final return with any value outside the enum.
        break;
    }
    return "unknown";
}

ProcessStatus JsonCodec<ProcessStatus>::decode(const nlohmann::json &json) {
    const auto status = processStatusFromRaw(json::toInteger<uint32_t>(json, "status"));
    if (!status) {
        json::fail("status", "not a process status");
    }
    return *status;
}

}  // namespace quillmoor::core
