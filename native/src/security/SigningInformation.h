// What stands in for a code signature's signing information: the package that installed the very file a
// process runs, and the capabilities it holds. Whether a package speaks for the file is decided by the
// file's executable facts, as for the security query's status, so the two never disagree: a file shown
// under a packaged name (bound over it in a mount namespace of its own) is credited to no package.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/ProcFs.h"
#include "security/Capabilities.h"
#include "security/ExecutableFacts.h"

namespace quillmoor::native {

class StallTolerantWorker;

struct SigningInformation {
    std::optional<PackageOwner> owner;  // the package that installed the file looked at
    // Whether `owner` tells the file's origin: there is a package database, and the file was looked at.
    bool originKnown = false;
    // The process's effective set with what the file grants in this program's user namespace (usually the
    // host's); absent when neither can be read.
    std::optional<uint64_t> capabilities;
    // What the file grants only in other user namespaces, said apart so that it is never taken for what
    // holds here; absent when the file's set holds here, or the file grants nothing elsewhere.
    std::optional<FileCapabilities> elsewhere;
    // The file did not answer within the wait (or its lane refused it while stalled): nothing above is
    // about it, and "no package" is no answer. The look may still end later and fill the facts cache.
    bool timedOut = false;

    bool operator==(const SigningInformation &) const = default;
};

// pid > 0: the file process `pid` runs (through its exe link below `procFs`), known to the package
// database by `path`, the name that link gave it; its effective capabilities are added. Otherwise the
// file at `path` as this program sees it. The file's facts are waited for at most `waitNs` (its file
// system may never answer) on `worker` (the program's shared one when null); `cache` must outlive what
// `worker` runs.
SigningInformation querySigningInformation(const ProcFs &procFs, ExecutableFactsCache &cache, const std::string &path,
                                           int32_t pid, std::shared_ptr<StallTolerantWorker> worker, uint64_t waitNs);

}  // namespace quillmoor::native
