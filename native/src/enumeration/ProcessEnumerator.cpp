#include "enumeration/ProcessEnumerator.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "control/ProcessIdentityFacts.h"
#include "enumeration/ProcParsers.h"
#include "error/PoisonOnUnwind.h"
#include "icons/ApplicationResolver.h"
#include "introspection/ExecutablePath.h"
#include "platform/ProcStat.h"
#include "platform/StallTolerantWorker.h"
#include "platform/SystemFacts.h"
#include "text/Utf8.h"

namespace quillmoor::native {

// What is kept for the identity a pid has: its metadata, read once per identity (and again after an
// exec), and the last statm figures with the stat fields they were read beside.
struct ProcessEnumerator::Known {
    // What stat showed when statm was last read. The resident figure grows through the process's own
    // page faults, which stat counts whichever thread takes them (inside system calls too, and when
    // memory is populated or locked); unmapping moves the virtual size. Memory freed in place moves the
    // CPU time or, when large, stat's approximate resident figure; reclaim and writes by another
    // process show no sign at all. What shows no sign is caught by the re-read every few polls.
    struct MemorySigns {
        uint64_t cpuTicks = 0;
        uint64_t minorFaults = 0;
        uint64_t majorFaults = 0;
        uint64_t vsizeBytes = 0;
        int64_t statRssPages = 0;
        bool operator==(const MemorySigns &) const = default;

        static MemorySigns of(const ProcStat &stat) noexcept {
            return {stat.utimeTicks + stat.stimeTicks, stat.minorFaults, stat.majorFaults, stat.vsizeBytes, stat.rssPages};
        }
    };

    uint64_t starttimeTicks = 0;  // with the pid, the identity
    uint64_t startTimeUnixMs = 0;
    uint64_t generation = 0;      // the last enumeration that read it

    std::string comm;     // raw bytes of stat's comm when the metadata was read
    std::string exeLink;  // raw readlink of exe then (empty when unreadable)
    std::string name;
    std::string executablePath;
    std::string appPath;  // with flags, from the facts source: empty until it answers
    uint32_t flags = 0;
    uint32_t uid = 0;       // effective uid from status
    uint32_t dirOwner = 0;  // owner of /proc/PID when uid was read

    bool memoryKnown = false;
    // The signs moved at the last poll: a process that is busy now likely is at the next one, so its
    // statm is opened ahead there.
    bool memoryMoved = false;
    MemorySigns memorySigns;
    ProcStatm memory;
};

// What a process's first reads gave on a thread of their own, all through one folder descriptor (so of
// one process), taken by the poll's own read of it.
struct ProcessEnumerator::FirstRead {
    std::string stat;  // the whole line; the ProcStat parsed from it views it
    std::optional<ProcStatm> memory;
    std::optional<struct stat> folder;
    std::optional<std::string> exeLink;  // absent: unreadable
    std::optional<std::string> status;   // read only where the folder's owner is not the uid
    std::string cmdline;                 // read only where the name needs it
};

// Read buffers reused by every process of every poll.
struct ProcessEnumerator::Buffers {
    std::array<char, 4096> stat;
    std::array<char, 256> statm;
    std::array<char, 4096> check;  // stat read again only to see that its process is still there
    std::string status;
    std::string exeLink;
    std::string cmdline;  // raw, read only where the name needs it
    std::vector<int32_t> pids;
    std::vector<std::unique_ptr<FirstRead>> first;  // beside `pids`: what was read ahead, if anything
    size_t met = 0;                                 // entries of byPid_ this poll has met
};

namespace {

constexpr size_t kStatusMax = 16384;

// O_NONBLOCK: a FIFO planted in a fake tree must not hang the poll.
constexpr int kReadFlags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;

// Reads a small per-poll file from its start with one call: procfs produces such a file whole in one
// read, so a short read is its end and the usual read that returns 0 is saved. Empty when the file
// cannot be read or does not fit.
template <size_t N>
std::string_view preadSmallFile(int fd, std::array<char, N> &buffer) noexcept {
    if (fd < 0) {
        return {};
    }
    ssize_t n = 0;
    do {
        n = ::pread(fd, buffer.data(), buffer.size(), 0);
    } while (n < 0 && errno == EINTR);
    if (n <= 0 || static_cast<size_t>(n) == buffer.size()) {
        return {};
    }
    return std::string_view(buffer.data(), static_cast<size_t>(n));
}

// "PID" and "PID/<file>" below the root, written without allocating.
class PidPath {
public:
    explicit PidPath(int32_t pid) noexcept {
        const auto [end, ec] = std::to_chars(text_.data(), text_.data() + 16, pid);
        (void)ec;
        folderEnd_ = static_cast<size_t>(end - text_.data());
        text_[folderEnd_] = '\0';
    }
    const char *folder() noexcept {
        text_[folderEnd_] = '\0';
        return text_.data();
    }
    const char *file(std::string_view name) noexcept {
        text_[folderEnd_] = '/';
        const size_t length = std::min(name.size(), text_.size() - folderEnd_ - 2);
        std::memcpy(text_.data() + folderEnd_ + 1, name.data(), length);
        text_[folderEnd_ + 1 + length] = '\0';
        return text_.data();
    }

private:
    std::array<char, 32> text_{};
    size_t folderEnd_ = 0;
};

// A text's memory is kept for the next process at its place only up to this: places change hands as pids
// come and go, and each would otherwise end up holding the longest text that ever passed through it.
constexpr size_t kKeptTextBytes = 256;

void keepTextMemory(std::string &from, std::string &to) {
    if (from.capacity() > kKeptTextBytes) {
        std::string().swap(from);
    }
    to.swap(from);
    to.clear();
}

// Every field back to its default; the texts (up to kKeptTextBytes) and the child list keep their memory.
void clearKeepingMemory(ProcessRecord &record) {
    ProcessRecord fresh;
    keepTextMemory(record.name, fresh.name);
    keepTextMemory(record.executable_path, fresh.executable_path);
    keepTextMemory(record.app_bundle_path, fresh.app_bundle_path);
    keepTextMemory(record.user_name, fresh.user_name);
    fresh.children.swap(record.children);
    fresh.children.clear();
    record = std::move(fresh);
}

// Spreads a rare re-read over the polls: each process has its turn once every `period` polls.
bool dueThisPoll(uint64_t generation, int32_t pid, uint64_t period) noexcept {
    return (generation + static_cast<uint64_t>(pid)) % period == 0;
}

std::string errnoText(int err) {
    const char *name = ::strerrorname_np(err);
    std::string text = "errno ";
    text += std::to_string(err);
    if (name != nullptr) {
        text += " (";
        text += name;
        text += ')';
    }
    return text;
}

}  // namespace

EnumeratorSettings EnumeratorSettings::forThisSystem() noexcept {
    return EnumeratorSettings{native::clockTicksPerSecond(), pageSizeBytes(), native::hostElfMachine(),
                              std::clamp<size_t>(availableProcessorCount(), 1, ProcessEnumerator::kMaxFirstReadThreads),
                              256};
}

ProcessEnumerator::ProcessEnumerator(std::string procRoot, std::shared_ptr<ApplicationResolver> resolver,
                                     EnumeratorSettings settings, std::shared_ptr<ExecutableFactsSource> facts)
    : fs_(procRoot), listing_(fs_), settings_(settings), facts_(std::move(facts)), buffers_(std::make_unique<Buffers>()) {
    if (!facts_) {
        facts_ = std::make_shared<WorkerExecutableFacts>(
            std::move(procRoot), std::move(resolver), settings_.hostElfMachine,
            std::make_shared<StallTolerantWorker>(SystemClock::instance()));
    }
    if (settings_.clockTicksPerSecond == 0) {
        settings_.clockTicksPerSecond = 100;
    }
    if (settings_.pageSize == 0) {
        settings_.pageSize = 4096;
    }
}

ProcessEnumerator::~ProcessEnumerator() = default;

Result<std::vector<ProcessRecord>> ProcessEnumerator::enumerate(std::vector<ProcessRecord> storage) {
    std::lock_guard lock(mutex_);
    if (poisoned_) {
        return ProcessTreeError::lockPoisoned();
    }
    PoisonOnUnwind poisonGuard(poisoned_);
    applyFinishedFacts();

    if (fs_.openError() != 0) {
        return ProcessTreeError::enumerationFailed("cannot open " + fs_.root() + ": " + errnoText(fs_.openError()));
    }
    // The ProcFs keeps the boot time of its first successful read, so identities stay put.
    uint64_t bootTimeSeconds = 0;
    if (const int err = fs_.bootTimeSeconds(bootTimeSeconds); err != 0) {
        return ProcessTreeError::enumerationFailed("cannot read btime from " + fs_.root() + "/stat" +
                                                   (err != EPROTO ? ": " + errnoText(err) : std::string()));
    }

    Buffers &b = *buffers_;
    if (const int err = listing_.list(previousPids_, b.pids); err != 0) {
        return ProcessTreeError::enumerationFailed("cannot list " + fs_.root() + ": " + errnoText(err));
    }
    ++generation_;
    readNewProcessesTogether();
    // The records of an earlier poll are written over in place: their texts keep their memory, which
    // the same process at the same place needs again.
    std::vector<ProcessRecord> records = std::move(storage);
    records.reserve(b.pids.size());
    size_t filled = 0;
    b.met = 0;
    for (size_t i = 0; i < b.pids.size(); ++i) {
        const std::unique_ptr<FirstRead> first = std::move(b.first[i]);
        if (filled == records.size()) {
            records.emplace_back();
        }
        ProcessRecord &record = records[filled];
        clearKeepingMemory(record);
        if (readProcess(b.pids[i], bootTimeSeconds, first.get(), record)) {
            ++filled;
        }
    }
    records.resize(filled);
    previousPids_.clear();
    for (const ProcessRecord &record : records) {
        previousPids_.push_back(record.pid);
    }
    // Walking the map costs a cache miss per entry: skipped when every entry was met this poll.
    if (b.met != byPid_.size()) {
        std::erase_if(byPid_, [&](const auto &entry) { return entry.second.generation != generation_; });
    }
    return records;
}

bool ProcessEnumerator::readProcess(int32_t pid, uint64_t bootTimeSeconds, const FirstRead *first,
                                    ProcessRecord &record) {
    Buffers &b = *buffers_;
    const int root = fs_.rootFd();
    PidPath path(pid);
    const auto found = byPid_.find(pid);
    // The owner: on the kernel's tree the folder's owner is the process's effective uid, and an fstat of
    // it costs a tenth of producing status, so the uid is taken from it when an identity is first seen
    // and checked every kUidRecheckPolls polls. A fake tree's folders do not follow their process: there
    // status is read for the uid when an identity is first seen and when its folder's owner changes, and
    // every kStatusRecheckPolls polls whatever the folder says.
    const bool ownerIsUid = fs_.isKernelProcFs();
    const bool ownerDue = dueThisPoll(generation_, pid, kUidRecheckPolls);
    const bool statusDue = !ownerIsUid && dueThisPoll(generation_, pid, kStatusRecheckPolls);
    const bool exeDue = dueThisPoll(generation_, pid, kExeRecheckPolls);

    ProcStat stat;
    // The first descriptor this read opens, read again after every other lookup of this read: that it
    // still reads shows the pid named one process throughout. statm serves where this read likely needs
    // it (a new pid, a due re-read, a process busy at the last poll), stat otherwise.
    UniqueFd anchor;
    bool anchorIsStatm = false;
    UniqueFd statFd;
    if (first == nullptr) {
        const bool memoryLikely = found == byPid_.end() || !found->second.memoryKnown || found->second.memoryMoved ||
                                  dueThisPoll(generation_, pid, kMemoryRecheckPolls);
        if (memoryLikely || ownerDue || statusDue || exeDue) {
            anchor = UniqueFd(::openat(root, path.file("statm"), kReadFlags));
            anchorIsStatm = anchor.valid();
        }
        statFd = UniqueFd(::openat(root, path.file("stat"), kReadFlags));
        // A process whose stat cannot be read has exited under us: leave it out rather than report a
        // made-up owner and start time.
        if (!parseProcStat(preadSmallFile(statFd.get(), b.stat), stat)) {
            return false;
        }
    } else if (!parseProcStat(first->stat, stat)) {
        return false;
    }

    // A new start time behind a known pid is a new process: nothing of the old one carries over.
    const bool inserted = found == byPid_.end() || found->second.starttimeTicks != stat.starttimeTicks;
    // Never destroyed: another engine's poll may still run while the program exits.
    static const Known *const kNothingKnown = new Known;
    const Known &before = inserted ? *kNothingKnown : found->second;

    // Lookups by path, each of which must be shown to be of this process before it is used.
    bool lookedUp = false;
    struct stat dirInfo {};
    bool owned = false;
    bool readStatus = !ownerIsUid && (inserted || statusDue);
    if (inserted || readStatus || ownerDue) {
        // Taken before status is read, so that a change in between shows at the next check.
        if (first != nullptr) {
            owned = first->folder.has_value();
            dirInfo = first->folder.value_or(dirInfo);
        } else {
            owned = ::fstatat(root, path.folder(), &dirInfo, 0) == 0;
            lookedUp = true;
        }
        if (!owned) {
            if (ownerIsUid && inserted) {
                return false;  // gone before its owner could be told
            }
            dirInfo.st_uid = before.dirOwner;
        }
        readStatus = readStatus || (!ownerIsUid && dirInfo.st_uid != before.dirOwner);
    }
    std::optional<uint32_t> statusUid;
    if (readStatus) {
        if (first != nullptr) {
            statusUid = first->status ? parseStatusEffectiveUid(*first->status) : std::nullopt;
        } else {
            lookedUp = true;
            if (ProcFs::readFileAt(root, path.file("status"), b.status, kStatusMax) == 0) {
                statusUid = parseStatusEffectiveUid(b.status);
            }
        }
        if (!statusUid) {
            return false;
        }
    }
    // An exec changes the comm unless the new program's name starts like the old one's; that rare case
    // is caught by the exe link, read every few polls instead of on every one.
    const bool commChanged = !inserted && before.comm != stat.comm;
    const bool readExe = inserted || commChanged || exeDue;
    if (readExe) {
        if (first != nullptr) {
            b.exeLink = first->exeLink.value_or(std::string());
        } else {
            lookedUp = true;
            if (ProcFs::readLinkAt(root, path.file("exe"), b.exeLink) != 0) {
                b.exeLink.clear();
            }
        }
    }

    // The name, path and command line are read again for a new identity and after an exec or a rename.
    const bool refresh = readExe && (inserted || commChanged || before.exeLink != b.exeLink);
    b.cmdline.clear();
    if (refresh && processNameNeedsCommandLine(stat.comm, executablePathFromLink(b.exeLink))) {
        if (first != nullptr) {
            b.cmdline = first->cmdline;
        } else {
            lookedUp = true;
            if (ProcFs::readFileAt(root, path.file("cmdline"), b.cmdline, kNameCommandLineMaxBytes) != 0) {
                b.cmdline.clear();
            }
        }
    }

    // statm, not stat, for the figures: the kernel's stat shows an approximate per-CPU sum of the
    // resident counters.
    const Known::MemorySigns signs = Known::MemorySigns::of(stat);
    const bool signsMoved = before.memoryKnown && before.memorySigns != signs;
    std::optional<ProcStatm> memory;
    if (first != nullptr) {
        memory = first->memory;
    } else if (anchorIsStatm || !before.memoryKnown || signsMoved || dueThisPoll(generation_, pid, kMemoryRecheckPolls)) {
        UniqueFd statm = anchorIsStatm ? std::move(anchor) : UniqueFd(::openat(root, path.file("statm"), kReadFlags));
        lookedUp = lookedUp || !anchorIsStatm;
        if (ProcStatm read; parseStatm(preadSmallFile(statm.get(), b.statm), read)) {
            memory = read;
        } else if (anchorIsStatm) {
            return false;  // opened before stat, so it reads as long as the process is there
        }
        // Read last, the statm opened ahead shows that everything looked up since was of this process.
        lookedUp = lookedUp && !anchorIsStatm;
    }
    // Into a buffer of its own: `stat` views the first read.
    if (lookedUp && preadSmallFile(statFd.get(), b.check).empty()) {
        return false;  // ended while it was read: what was looked up may be another process's
    }

    // Everything read describes this process: keep it.
    Known &known = inserted ? (found != byPid_.end() ? (found->second = Known{}) : byPid_.try_emplace(pid).first->second)
                            : found->second;
    if (known.generation != generation_) {
        known.generation = generation_;
        ++b.met;
    }
    known.memoryMoved = signsMoved;
    if (memory) {
        known.memoryKnown = true;
        known.memorySigns = signs;
        known.memory = *memory;
    } else if (!known.memoryKnown || signsMoved) {
        known.memoryKnown = false;
    }
    if (readStatus) {
        known.uid = *statusUid;
        known.dirOwner = dirInfo.st_uid;
    } else if (ownerIsUid && owned) {
        known.uid = dirInfo.st_uid;
        known.dirOwner = dirInfo.st_uid;
    }

    record.pid = pid;
    record.ppid = stat.ppid;
    record.kernel_thread = hasKernelThreadFlag(stat.flags);
    record.status = statusCodeForState(stat.state);
    record.nice = static_cast<int32_t>(stat.nice);
    record.priority = static_cast<int32_t>(stat.priority);
    record.thread_count = stat.numThreads > 0 ? static_cast<uint32_t>(stat.numThreads) : 0u;
    const uint64_t ticks = settings_.clockTicksPerSecond;
    record.start_time_unix_ms = startTimeUnixMs(bootTimeSeconds, stat.starttimeTicks, ticks);
    record.start_time_ticks = stat.starttimeTicks;
    // The whole thread group's time: schedstat would count the main thread only.
    record.cpu_time_ns = ticksToNanos(stat.utimeTicks + stat.stimeTicks, ticks);
    if (known.memoryKnown) {
        record.rss_bytes = known.memory.residentPages * settings_.pageSize;
        record.virtual_bytes = known.memory.sizePages * settings_.pageSize;
    }
    record.tree_rss_bytes = record.rss_bytes;
    known.starttimeTicks = stat.starttimeTicks;
    known.startTimeUnixMs = record.start_time_unix_ms;

    if (refresh) {
        refreshMetadata(record.identity(), stat, known);
    }
    record.uid = known.uid;
    record.flags = known.flags;
    record.name = known.name;
    record.executable_path = known.executablePath;
    record.app_bundle_path = known.appPath;
    record.user_name = userName(record.uid);
    return true;
}

void ProcessEnumerator::readNewProcessesTogether() {
    Buffers &b = *buffers_;
    b.first.clear();
    b.first.resize(b.pids.size());
    const size_t minimum = std::max<size_t>(settings_.sharedFirstReadMinimum, 1);
    if (settings_.firstReadThreads < 2) {
        return;
    }
    std::vector<size_t> met;  // indices into b.pids
    for (size_t i = 0; i < b.pids.size(); ++i) {
        if (!byPid_.contains(b.pids[i])) {
            met.push_back(i);
        }
    }
    if (met.size() < minimum) {
        return;
    }
    // Each thread reads what a process's first poll reads, through one folder descriptor per process
    // that it closes at once; the poll then takes those reads in its usual order, so the results are
    // the same as read there.
    const int root = fs_.rootFd();
    const bool readStatus = !fs_.isKernelProcFs();
    const auto readRange = [&](size_t begin, size_t end) {
        std::array<char, 4096> statBuffer;
        std::array<char, 256> statmBuffer;
        std::string text;
        for (size_t i = begin; i < end; ++i) {
            const size_t index = met[i];
            PidPath path(b.pids[index]);
            const UniqueFd dir(::openat(root, path.folder(), O_PATH | O_DIRECTORY | O_CLOEXEC));
            if (!dir.valid()) {
                continue;  // read the usual way, which tells an ended process
            }
            auto read = std::make_unique<FirstRead>();
            if (const UniqueFd stat(::openat(dir.get(), "stat", kReadFlags)); stat.valid()) {
                read->stat.assign(preadSmallFile(stat.get(), statBuffer));
            }
            if (read->stat.empty()) {
                continue;
            }
            if (const UniqueFd statm(::openat(dir.get(), "statm", kReadFlags)); statm.valid()) {
                if (ProcStatm memory; parseStatm(preadSmallFile(statm.get(), statmBuffer), memory)) {
                    read->memory = memory;
                }
            }
            if (struct stat folder {}; ::fstat(dir.get(), &folder) == 0) {
                read->folder = folder;
            }
            if (ProcFs::readLinkAt(dir.get(), "exe", text) == 0) {
                read->exeLink = text;
            }
            if (readStatus && ProcFs::readFileAt(dir.get(), "status", text, kStatusMax) == 0) {
                read->status = text;
            }
            if (ProcStat parsed; parseProcStat(read->stat, parsed) &&
                               processNameNeedsCommandLine(parsed.comm, executablePathFromLink(read->exeLink.value_or(""))) &&
                               ProcFs::readFileAt(dir.get(), "cmdline", text, kNameCommandLineMaxBytes) == 0) {
                read->cmdline = text;
            }
            b.first[index] = std::move(read);
        }
    };
    const size_t threads = std::min(settings_.firstReadThreads, kMaxFirstReadThreads);
    const size_t share = (met.size() + threads - 1) / threads;
    std::vector<std::jthread> helpers;
    for (size_t begin = share; begin < met.size(); begin += share) {
        try {
            helpers.emplace_back(readRange, begin, std::min(begin + share, met.size()));
        } catch (const std::system_error &) {
            readRange(begin, std::min(begin + share, met.size()));  // no thread to be had: read here
        }
    }
    readRange(0, std::min(share, met.size()));
}

void ProcessEnumerator::refreshMetadata(const ProcessIdentityKey &identity, const ProcStat &stat, Known &meta) {
    Buffers &b = *buffers_;
    ++metadataReads_;
    const std::string_view comm = stat.comm;
    meta.comm.assign(comm);
    meta.exeLink = b.exeLink;
    meta.executablePath = executablePathFromLink(b.exeLink);
    meta.name = repairUtf8(processNameOf(comm, meta.executablePath, b.cmdline));
    // The facts of an earlier program are not this one's: not known until the source answers.
    meta.appPath.clear();
    meta.flags = 0;
    if (!b.exeLink.empty()) {
        facts_->request({identity, stat.starttimeTicks, b.exeLink, meta.executablePath, meta.uid});
    }
}

void ProcessEnumerator::applyFinishedFacts() {
    for (ExecutableFactsSource::Finished &done : facts_->takeFinished()) {
        const auto it = byPid_.find(done.identity.pid);
        // Facts of a process that has ended, or of a program it has since left behind, are dropped.
        if (it != byPid_.end() &&
            it->second.startTimeUnixMs == done.identity.start_time_unix_ms &&
            it->second.exeLink == done.exeLink) {
            if (done.flags) it->second.flags = *done.flags;
            if (done.appPath) it->second.appPath = std::move(*done.appPath);
        }
    }
}

bool ProcessEnumerator::waitForExecutableFacts(uint64_t timeoutNs) { return facts_->waitIdle(timeoutNs); }

const std::string &ProcessEnumerator::userName(uint32_t uid) {
    auto it = userNames_.find(uid);
    if (it != userNames_.end()) {
        return it->second;
    }
    std::string name;
    passwd entry{};
    passwd *found = nullptr;
    std::vector<char> buffer(16384);
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
        found->pw_name != nullptr) {
        name = repairUtf8(found->pw_name);
    } else {
        name = std::to_string(uid);
    }
    return userNames_.emplace(uid, std::move(name)).first->second;
}

size_t ProcessEnumerator::cachedIdentityCount() const {
    std::lock_guard lock(mutex_);
    return byPid_.size();
}

uint64_t ProcessEnumerator::metadataReadCount() const {
    std::lock_guard lock(mutex_);
    return metadataReads_;
}

}  // namespace quillmoor::native
