// The security query: the nearest true facts Linux has to a code signature. The file facts (architecture,
// package check) are cached per file; the process facts (sandboxing, no-new-privileges, emulation) are
// read on every query because each process sets them for itself.
#pragma once

#include <cstdint>
#include <string>

#include "icons/ApplicationResolver.h"
#include "introspection/CapabilityState.h"
#include "platform/ProcFs.h"
#include "security/ExecutableFacts.h"

namespace quillmoor::native {

struct SecurityInfo {
    std::string signing_status;  // "signed", "unsigned" or "unknown"
    std::string team_id;         // always empty: Linux has no signing team
    std::string bundle_id;       // the application's desktop-file ID, when one is known
    std::string architecture;
    bool sandbox = false;
    bool hardened_runtime = false;  // no new privileges
    bool rosetta = false;           // runs under a binfmt emulator

    bool operator==(const SecurityInfo &) const = default;
};

struct SecurityResult {
    SecurityInfo info;
    CapabilityState state;
};

class SecurityQuery {
public:
    // `resolver` may be null: the bundle identifier stays empty then.
    SecurityQuery(const ProcFs &procFs, ExecutableFactsCache &cache, ApplicationResolver *resolver,
                  std::string selinuxEnforcePath = "/sys/fs/selinux/enforce");

    SecurityResult query(int32_t pid) const;

private:
    bool sandboxed(int32_t pid, const std::string &status) const;

    const ProcFs &procFs_;
    ExecutableFactsCache &cache_;
    ApplicationResolver *resolver_;
    std::string selinuxEnforcePath_;
};

}  // namespace quillmoor::native
