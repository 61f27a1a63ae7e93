// Linux capabilities as names: the stand-in for a signature's entitlements.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/ProcFs.h"

namespace quillmoor::native {

// "cap_chown", "cap_net_raw"… for each bit set, sorted by name; unknown bits as "cap_N".
std::vector<std::string> capabilityNames(uint64_t mask);

// The permitted set the open file grants through its security.capability attribute: 0 when it has
// none, nullopt when the attribute cannot be read or parsed.
std::optional<uint64_t> fileCapabilities(int fd);

// The process's effective set (CapEff of /proc/PID/status); nullopt when unreadable.
std::optional<uint64_t> effectiveCapabilities(const ProcFs &procFs, int32_t pid);

}  // namespace quillmoor::native
