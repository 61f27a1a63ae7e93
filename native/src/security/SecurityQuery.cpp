#include "security/SecurityQuery.h"

#include <cerrno>
#include <fcntl.h>
#include <string_view>
#include <vector>

#include "enumeration/BinaryTranslation.h"
#include "icons/FlatpakApp.h"
#include "introspection/ExecutablePath.h"
#include "introspection/TaskSummary.h"
#include "platform/ExecutableLane.h"
#include "platform/StallTolerantWorker.h"
#include "platform/SystemFacts.h"
#include "security/ElfHeader.h"

namespace quillmoor::native {
namespace {

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\0' || text.back() == ' ')) {
        text.remove_suffix(1);
    }
    return text;
}

}  // namespace

SecurityQuery::SecurityQuery(const ProcFs &procFs, ExecutableFactsCache &cache, ApplicationResolver *resolver,
                             std::string selinuxEnforcePath, std::shared_ptr<StallTolerantWorker> worker,
                             uint64_t fileWaitNs, FlatpakAppSource appSource)
    : procFs_(procFs), cache_(cache), resolver_(resolver), selinuxEnforcePath_(std::move(selinuxEnforcePath)),
      worker_(worker ? std::move(worker) : StallTolerantWorker::shared()), fileWaitNs_(fileWaitNs),
      appSource_(appSource) {}

bool SecurityQuery::confinedByKernel(int32_t pid, const std::string &status) const {
    if (statusField(status, "Seccomp") == "2") {  // a seccomp filter
        return true;
    }
    const std::string dir = std::to_string(pid);
    std::string text;
    if (procFs_.readFile(dir + "/attr/current", text, 4096) == 0) {
        std::string_view label = trimmed(text);
        constexpr std::string_view kEnforce = " (enforce)";  // AppArmor
        if (label.size() > kEnforce.size() && label.substr(label.size() - kEnforce.size()) == kEnforce) {
            return true;
        }
        // An SELinux context other than an unconfined one, while SELinux enforces.
        if (label.find(':') != std::string_view::npos && label.find("unconfined_t") == std::string_view::npos) {
            std::string enforce;
            if (ProcFs::readFileAt(AT_FDCWD, selinuxEnforcePath_.c_str(), enforce, 16) == 0 && trimmed(enforce) == "1") {
                return true;
            }
        }
    }
    return false;
}

SecurityResult SecurityQuery::query(int32_t pid) const {
    SecurityResult result;
    if (pid < 1) {
        result.state = CapabilityState::notFound();
        return result;
    }
    const std::string dir = std::to_string(pid);
    std::string status;
    if (int err = procFs_.readFile(dir + "/status", status, 64 * 1024); err != 0) {
        result.state = mapProcErrno(err, pid);
        return result;
    }
    SecurityInfo info;
    info.hardened_runtime = statusField(status, "NoNewPrivs") == "1";
    UniqueFd processDir = procFs_.openDir(dir);
    // A root folder of its own is the kernel's word too (Flatpak runs every app so); the name of a
    // process's cgroup is not, as any user may choose one.
    const std::shared_ptr<const ForeignRoot> root = processDir.valid() ? foreignRootAt(processDir.get()) : nullptr;
    info.sandbox = root != nullptr || confinedByKernel(pid, status);

    std::string target;
    const int linkError = procFs_.readLink(dir + "/exe", target);
    if (linkError == EACCES || linkError == EPERM) {
        result.state = mapProcErrno(linkError, pid);
        return result;
    }
    const std::string path = linkError == 0 ? executablePath(procFs_, pid) : std::string();
    // What needs the file (or folders beyond /proc) is worked out on the worker; each answer is read
    // only once its job has finished, and a late job writes into its own copy.
    struct FileSide {
        std::optional<ExecutableFacts> facts;
        std::string bundleId;
    };
    auto exeSide = std::make_shared<FileSide>();
    auto rootSide = std::make_shared<FileSide>();
    std::vector<StallTolerantWorker::LaneJob> jobs;
    if (processDir.valid() && !path.empty()) {
        // Its owner's file systems are kept apart from everybody else's.
        const std::optional<uint32_t> uid = effectiveUidOf(status);
        const StallTolerantWorker::Party owner = uid ? StallTolerantWorker::Party{*uid} : StallTolerantWorker::kNoParty;
        ExecutableFactsCache *cache = &cache_;
        ApplicationResolver *resolver = resolver_;
        // The Flatpak app: below a root folder of the process's own, on that folder's device's lane (a
        // host process shares ours, below which none is named), or from the scope it was put in.
        const std::shared_ptr<const ForeignRoot> appRoot =
            resolver != nullptr && appSource_ == FlatpakAppSource::rootFolder ? root : nullptr;
        const std::string scopeApp =
            appSource_ == FlatpakAppSource::cgroup ? flatpakAppOfScope(processDir.get(), root) : std::string();
        // The file's device picks the lane, so one that stopped answering holds back only its own files.
        std::string lane = executableLaneAt(processDir.get());
        auto dirFd = std::make_shared<UniqueFd>(std::move(processDir));
        jobs.push_back({std::move(lane),
                        [exeSide, dirFd, cache, resolver, path, pid, scopeApp, withApp = appRoot == nullptr] {
                            // Through the process's own link: the file it runs, even when replaced or
                            // deleted since. The open may block for as long as the file system does.
                            const UniqueFd exe(::openat(dirFd->get(), "exe", O_RDONLY | O_CLOEXEC | O_NOCTTY));
                            FileSide found;
                            if (exe.valid()) {
                                found.facts = cache->factsFor(exe.get(), path);
                            }
                            if (withApp && resolver != nullptr) {
                                found.bundleId = resolver->applicationIdFor({pid, scopeApp, path});
                            }
                            *exeSide = std::move(found);
                        },
                        owner});
        if (appRoot) {
            jobs.push_back({appRoot->lane,
                            [rootSide, appRoot, resolver, path, pid] {
                                FileSide found;
                                found.bundleId = resolver->applicationIdFor({pid, flatpakAppBeneath(*appRoot), path});
                                *rootSide = std::move(found);
                            },
                            owner});
        }
    }
    const std::vector<bool> finished =
        jobs.empty() ? std::vector<bool>() : worker_->runAllWithin(std::move(jobs), fileWaitNs_);
    std::optional<ExecutableFacts> facts;
    std::string bundleId;
    if (!finished.empty() && finished[0]) {
        facts = exeSide->facts;
        bundleId = exeSide->bundleId;
    }
    if (finished.size() > 1 && finished[1]) {
        bundleId = rootSide->bundleId;
    }
    // A kernel thread has no executable: its code is the kernel's own.
    const std::string architecture = facts ? facts->architecture : "unknown";
    // The engine's rule for the translated flag, so both views agree; a foreign machine without a name
    // stays "unknown" rather than passing for the build's own.
    info.rosetta = facts && facts->machine && isForeignMachine(*facts->machine, hostElfMachine());
    info.architecture = architecture == "unknown" && !info.rosetta ? buildArchitecture() : architecture;
    if (info.rosetta) {
        info.architecture += " (emulated)";
    }
    info.signing_status = facts ? facts->signingStatus : "unknown";
    info.bundle_id = std::move(bundleId);
    result.info = std::move(info);
    return result;
}

}  // namespace quillmoor::native
