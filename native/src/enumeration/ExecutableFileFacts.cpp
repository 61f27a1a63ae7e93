#include "enumeration/ExecutableFileFacts.h"

#include <atomic>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>

#include "enumeration/BinaryTranslation.h"
#include "icons/ApplicationResolver.h"
#include "icons/FlatpakApp.h"
#include "platform/FileIdentity.h"
#include "platform/ProcFs.h"
#include "platform/ProcStat.h"
#include "platform/ExecutableLane.h"
#include "platform/StallTolerantWorker.h"

namespace quillmoor::native {

namespace {

// Machines kept for this many files at most; past it the cache starts over (a machine runs far fewer).
constexpr size_t kMaxCachedFiles = 8192;

}  // namespace

struct WorkerExecutableFacts::Shared {
    Shared(std::string root, std::shared_ptr<ApplicationResolver> r, uint16_t host)
        : procRoot(std::move(root)), resolver(std::move(r)), hostMachine(host) {}

    const std::string procRoot;
    const std::shared_ptr<ApplicationResolver> resolver;
    const uint16_t hostMachine;

    std::mutex mutex;
    std::vector<Finished> finished;
    std::atomic<bool> anyFinished{false};
    std::unordered_map<FileIdentity, std::optional<uint16_t>, FileIdentityHash> machineByFile;

    // The requested process's folder, or nothing once the pid belongs to somebody else. The folder's
    // descriptor stays bound to the process it was opened for: once its start time matches, what is
    // below it is that process's, never a later holder's of the pid.
    UniqueFd processFolder(const Request &request) const {
        const std::string dir = procRoot + "/" + std::to_string(request.identity.pid);
        UniqueFd dirFd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        std::string statText;
        ProcStat stat;
        if (!dirFd.valid() || ProcFs::readFileAt(dirFd.get(), "stat", statText, 4096) != 0 ||
            !parseProcStat(statText, stat) || stat.starttimeTicks != request.starttimeTicks) {
            return UniqueFd();
        }
        return dirFd;
    }

    std::string appPathOf(const Request &request, std::string flatpakApp) const {
        try {
            return resolver->applicationPathFor({request.identity.pid, std::move(flatpakApp), request.executablePath});
        } catch (...) {
            return {};  // no entry rather than no answer
        }
    }

    // Runs on the executable's lane: may block on its file system. `withApp`: the app is worked out
    // here too, from what /proc tells.
    Finished executableWork(const Request &request, bool withApp) {
        Finished out{request.identity, request.exeLink, 0u, std::nullopt};
        const UniqueFd dirFd = processFolder(request);
        if (!dirFd.valid()) {
            return out;
        }
        if (const std::optional<uint16_t> machine = machineOf(dirFd.get());
            machine && isForeignMachine(*machine, hostMachine)) {
            out.flags = kFlagTranslated;
        }
        if (withApp && resolver) {
            out.appPath = appPathOf(
                request, flatpakAppSource() == FlatpakAppSource::cgroup ? flatpakAppOfScope(dirFd.get()) : std::string());
        }
        return out;
    }

    // Runs on the lane of the device of the process's root folder, which is not ours: may block on
    // that file system, and only on it.
    Finished rootWork(const Request &request, uint64_t device) {
        Finished out{request.identity, request.exeLink, std::nullopt, std::nullopt};
        const UniqueFd dirFd = processFolder(request);
        if (!dirFd.valid()) {
            return out;
        }
        // Looked for again: the process may have changed its root since, and what is below another
        // device's root is no business of this lane.
        const std::shared_ptr<const ForeignRoot> root = foreignRootAt(dirFd.get());
        out.appPath = appPathOf(request, root && root->device == device ? flatpakAppBeneath(*root) : std::string());
        return out;
    }

    std::optional<uint16_t> machineOf(int dirFd) {
        // A blocking open on purpose: this thread exists to wait for the file, and on a file system
        // that does not answer even a stat would hang.
        const UniqueFd exe(::openat(dirFd, "exe", O_RDONLY | O_CLOEXEC | O_NOCTTY));
        struct stat st {};
        if (!exe.valid() || ::fstat(exe.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
            return std::nullopt;
        }
        const FileIdentity key = fileIdentityOf(exe.get(), st);
        {
            std::lock_guard lock(mutex);
            if (const auto it = machineByFile.find(key); it != machineByFile.end()) {
                return it->second;
            }
        }
        const std::optional<uint16_t> machine = elfMachineOfFile(exe.get());
        std::lock_guard lock(mutex);
        if (machineByFile.size() >= kMaxCachedFiles) {
            machineByFile.clear();
        }
        machineByFile.emplace(key, machine);
        return machine;
    }

    void deliver(Finished done) {
        std::lock_guard lock(mutex);
        finished.push_back(std::move(done));
        anyFinished.store(true, std::memory_order_release);
    }
};

WorkerExecutableFacts::WorkerExecutableFacts(std::string procRoot, std::shared_ptr<ApplicationResolver> resolver,
                                             uint16_t hostMachine, std::shared_ptr<StallTolerantWorker> worker)
    : shared_(std::make_shared<Shared>(std::move(procRoot), std::move(resolver), hostMachine)),
      worker_(std::move(worker)) {}

WorkerExecutableFacts::~WorkerExecutableFacts() = default;

void WorkerExecutableFacts::request(Request request) {
    // The device, not the link's text (which the process's owner chooses), picks the lane. A request the
    // worker refuses (its device stopped answering) leaves the row without these facts.
    const UniqueFd dir(::open((shared_->procRoot + "/" + std::to_string(request.identity.pid)).c_str(),
                              O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    const std::string lane = dir.valid() ? executableLaneAt(dir.get()) : std::string(kUnknownDeviceLane);
    // A root folder of the process's own is looked below on its own device's lane; a host process
    // shares ours, below which no app is named.
    const std::shared_ptr<const ForeignRoot> root =
        dir.valid() && shared_->resolver && flatpakAppSource() == FlatpakAppSource::rootFolder ? foreignRootAt(dir.get())
                                                                                              : nullptr;
    const auto party = static_cast<StallTolerantWorker::Party>(request.uid);
    if (root) {
        worker_->post(
            root->lane,
            [shared = shared_, request, device = root->device] { shared->deliver(shared->rootWork(request, device)); },
            nullptr, party);
    }
    worker_->post(
        lane,
        [shared = shared_, request = std::move(request), withApp = root == nullptr] {
            shared->deliver(shared->executableWork(request, withApp));
        },
        nullptr, party);
}

std::vector<WorkerExecutableFacts::Finished> WorkerExecutableFacts::takeFinished() {
    // Jobs waiting behind a stalled file get a thread of their own here, once per poll.
    worker_->checkStalls();
    std::vector<Finished> out;
    if (!shared_->anyFinished.load(std::memory_order_acquire)) {
        return out;
    }
    std::lock_guard lock(shared_->mutex);
    out.swap(shared_->finished);
    shared_->anyFinished.store(false, std::memory_order_relaxed);
    return out;
}

bool WorkerExecutableFacts::waitIdle(uint64_t timeoutNs) { return worker_->waitIdle(timeoutNs); }

}  // namespace quillmoor::native
