// The start time of whichever process holds a pid right now, so that an answer gathered by pid alone
// can be checked against the identity it was asked for.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "Model/ProcessIdentity.h"

namespace quillmoor::core {

// Milliseconds since 1970, or nothing when no process holds the pid.
using ProcessStartTimeReader = std::function<std::optional<uint64_t>(int32_t pid)>;

namespace ProcessStartTime {
// Through the native library's identity facts, from /proc.
std::optional<uint64_t> readLive(int32_t pid);
// Whether the pid still belongs to the process `identity` names, within the tolerance signals apply.
bool stillNames(const ProcessStartTimeReader &reader, const ProcessIdentity &identity);
}  // namespace ProcessStartTime

}  // namespace quillmoor::core
