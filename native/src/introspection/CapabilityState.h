// Why a detail query has or lacks its data; numbered as the C interface numbers it.
#pragma once

#include <cstdint>
#include <string>

namespace quillmoor::native {

enum class CapabilityKind : uint32_t {
    available = 0,
    restricted = 1,
    helperRequired = 2,
    notFound = 3,
    terminated = 4,
    error = 5,
};

struct CapabilityState {
    CapabilityKind kind = CapabilityKind::available;
    std::string message;  // the reason (restricted, helper required) or the error message
    uint32_t code = 0;    // errno of an error

    static CapabilityState available() { return {}; }
    static CapabilityState notFound() { return {CapabilityKind::notFound, {}, 0}; }
    static CapabilityState terminated() { return {CapabilityKind::terminated, {}, 0}; }
    static CapabilityState restricted(std::string reason) { return {CapabilityKind::restricted, std::move(reason), 0}; }
    static CapabilityState helperRequired(std::string reason) {
        return {CapabilityKind::helperRequired, std::move(reason), 0};
    }
    static CapabilityState error(std::string message, uint32_t code) {
        return {CapabilityKind::error, std::move(message), code};
    }

    bool isAvailable() const noexcept { return kind == CapabilityKind::available; }
    bool operator==(const CapabilityState &) const = default;
};

// The state of a failed read below /proc/PID: `error` is its errno. Low pids (other than our own) are
// system services, which only the helper can inspect.
CapabilityState mapProcErrno(int error, int32_t pid);

}  // namespace quillmoor::native
