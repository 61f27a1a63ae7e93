// The security query: the nearest true facts Linux has to a code signature. The file facts (architecture,
// package check) are cached per file; the process facts (sandboxing, no-new-privileges, emulation) are
// read on every query because each process sets them for itself. The file may sit on a file system
// that never answers, so its facts are waited for only so long: a query always returns.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "icons/ApplicationResolver.h"
#include "icons/FlatpakApp.h"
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

class StallTolerantWorker;

class SecurityQuery {
public:
    // How long a query waits for the executable's file facts before answering without them; the
    // work goes on and fills the cache for a later query.
    static constexpr uint64_t kFileWaitNs = 2'000'000'000u;

    // `resolver` may be null: the bundle identifier stays empty then. The file facts are worked out
    // on `worker`; `cache` and `resolver` must outlive what it runs. `appSource`: where a sandboxed
    // process's Flatpak app is learnt.
    SecurityQuery(const ProcFs &procFs, ExecutableFactsCache &cache, ApplicationResolver *resolver,
                  std::string selinuxEnforcePath = "/sys/fs/selinux/enforce",
                  std::shared_ptr<StallTolerantWorker> worker = nullptr, uint64_t fileWaitNs = kFileWaitNs,
                  FlatpakAppSource appSource = flatpakAppSource());

    SecurityResult query(int32_t pid) const;

private:
    // A seccomp filter or an enforcing security label.
    bool confinedByKernel(int32_t pid, const std::string &status) const;

    const ProcFs &procFs_;
    ExecutableFactsCache &cache_;
    ApplicationResolver *resolver_;
    std::string selinuxEnforcePath_;
    std::shared_ptr<StallTolerantWorker> worker_;
    uint64_t fileWaitNs_;
    FlatpakAppSource appSource_;
};

}  // namespace quillmoor::native
