#include "security/SigningInformation.h"

#include <fcntl.h>

#include "introspection/TaskSummary.h"
#include "platform/ExecutableLane.h"
#include "platform/StallTolerantWorker.h"

namespace quillmoor::native {

SigningInformation querySigningInformation(const ProcFs &procFs, ExecutableFactsCache &cache, const std::string &path,
                                           int32_t pid, std::shared_ptr<StallTolerantWorker> worker, uint64_t waitNs) {
    SigningInformation info;
    if (path.empty()) {
        return info;
    }
    if (!worker) {
        worker = StallTolerantWorker::shared();
    }
    // A late job writes into its own copy: the answer is read only once the job has finished.
    struct FileSide {
        std::optional<ExecutableFacts> facts;
        std::optional<FileCapabilities> capabilities;
    };
    auto fileSide = std::make_shared<FileSide>();
    std::shared_ptr<UniqueFd> processDir;
    std::string lane;
    // A stalled look counts against the process's owner alone, so one user's file system cannot shut
    // others out of the lane.
    StallTolerantWorker::Party party = StallTolerantWorker::kNoParty;
    if (pid > 0) {
        if (UniqueFd dir = procFs.openDir(std::to_string(pid)); dir.valid()) {
            lane = executableLaneAt(dir.get());
            processDir = std::make_shared<UniqueFd>(std::move(dir));
        }
        std::string status;
        if (procFs.readFile(std::to_string(pid) + "/status", status, 64 * 1024) == 0) {
            if (const std::optional<uint32_t> owner = effectiveUidOf(status)) {
                party = *owner;
            }
        }
    } else {
        lane = executableLaneOfPath(path);
    }
    if (pid <= 0 || processDir) {
        ExecutableFactsCache *facts = &cache;
        const bool answered = worker->runWithin(
            lane,
            [fileSide, processDir, facts, path] {
                // A process's own link leads to the file it runs, whatever this program's view holds at
                // `path`; the facts then say whether that is the file installed there.
                const UniqueFd file(processDir ? ::openat(processDir->get(), "exe", O_RDONLY | O_CLOEXEC | O_NOCTTY)
                                               : ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
                if (!file.valid()) {
                    return;
                }
                FileSide found;
                found.facts = facts->factsFor(file.get(), path);
                found.capabilities = fileCapabilities(file.get());
                *fileSide = std::move(found);
            },
            waitNs, party);
        if (!answered) {
            fileSide = std::make_shared<FileSide>();
            info.timedOut = true;
        }
    }
    if (fileSide->facts) {
        info.owner = fileSide->facts->owner;
        info.originKnown = cache.databaseAvailable();
    }
    // Whichever set can be read counts; the summary is unknown only when neither can. The kernel shows a
    // process's executable only to a reader in the process's user namespace or one above it, so a set that
    // holds in this program's namespace holds for that process too.
    if (const std::optional<FileCapabilities> &file = fileSide->capabilities) {
        const bool holdsHere = file->scope == FileCapabilities::Scope::here;
        info.capabilities = holdsHere ? file->permitted : 0;
        if (!holdsHere && (file->permitted != 0 || file->scope == FileCapabilities::Scope::unnamedNamespace)) {
            info.elsewhere = *file;
        }
    }
    if (std::optional<uint64_t> effective = pid > 0 ? effectiveCapabilities(procFs, pid) : std::nullopt) {
        info.capabilities = info.capabilities.value_or(0) | *effective;
    }
    return info;
}

}  // namespace quillmoor::native
