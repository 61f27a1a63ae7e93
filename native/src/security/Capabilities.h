// Linux capabilities as names: the stand-in for a signature's entitlements.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ProcFs.h"

namespace quillmoor::native {

// "cap_chown", "cap_net_raw"… for each bit set, sorted by name; unknown bits as "cap_N".
std::vector<std::string> capabilityNames(uint64_t mask);

// What a file's security.capability attribute grants at exec, and where. A user who is root of a user
// namespace of their own sets an attribute that holds only where their uid is root; the kernel hands it
// to a reader with that uid as the reader's namespace numbers it, and as holding for the reader's own
// namespace when that uid is root there or of one of its ancestors.
struct FileCapabilities {
    enum class Scope : uint8_t {
        here = 0,              // for processes of this program's user namespace and those below it
        namespaceRoot = 1,     // only in user namespaces whose root is `rootUid`
        unnamedNamespace = 2,  // only in user namespaces whose root this program's namespace cannot name; set unknown
    };
    uint64_t permitted = 0;  // the effective flag only says whether they start out effective
    Scope scope = Scope::here;
    uint32_t rootUid = 0;

    bool operator==(const FileCapabilities &) const = default;
};

// An attribute's value as the kernel gave it: revision 1 (32 bits), 2 (64 bits) or 3 (64 bits and the
// root's uid), each of exactly its size. nullopt for anything else, which the kernel refuses to run.
std::optional<FileCapabilities> parseFileCapabilities(std::string_view value);

// What the open file grants: nothing when it has no attribute; nullopt when the attribute cannot be read
// or parsed.
std::optional<FileCapabilities> fileCapabilities(int fd);

// The process's effective set (CapEff of /proc/PID/status); nullopt when unreadable.
std::optional<uint64_t> effectiveCapabilities(const ProcFs &procFs, int32_t pid);

}  // namespace quillmoor::native
