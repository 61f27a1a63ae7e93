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

#include "enumeration/ProcParsers.h"
#include "error/PoisonOnUnwind.h"
#include "icons/ApplicationResolver.h"
#include "introspection/ExecutablePath.h"
#include "platform/DescriptorLimit.h"
#include "platform/ProcStat.h"
#include "platform/StallTolerantWorker.h"
#include "platform/SystemFacts.h"
#include "text/Utf8.h"

namespace quillmoor::native {

namespace {

// schedstat's run time and count of turns on a processor: both stay put while a process does not run.
// The run time of a process on a processor can lag by up to a scheduler tick; its turns cannot.
struct RunSigns {
    uint64_t runtimeNs = 0;
    uint64_t turns = 0;
    bool operator==(const RunSigns &) const = default;
};

// "<run time ns> <wait time ns> <turns>\n"
std::optional<RunSigns> parseRunSigns(std::string_view text) noexcept {
    uint64_t fields[3] = {};
    const char *cursor = text.data();
    const char *const end = text.data() + text.size();
    for (uint64_t &field : fields) {
        while (cursor != end && *cursor == ' ') {
            ++cursor;
        }
        const auto [next, ec] = std::from_chars(cursor, end, field);
        if (ec != std::errc()) {
            return std::nullopt;
        }
        cursor = next;
    }
    return RunSigns{fields[0], fields[2]};
}

}  // namespace

struct ProcessEnumerator::Metadata {
    std::string comm;     // raw bytes of stat's comm when the metadata was read
    std::string exeLink;  // raw readlink of exe then (empty when unreadable)
    std::string name;
    std::string executablePath;
    std::string appPath;  // with flags, from the facts source: empty until it answers
    uint32_t flags = 0;
    uint32_t uid = 0;       // effective uid from status
    uint32_t dirOwner = 0;  // owner of /proc/PID when uid was read
    uint64_t generation = 0;
};

// What a process's first reads gave on a thread of their own, taken once by the poll's own read of it.
struct ProcessEnumerator::FirstRead {
    std::string stat;  // the whole line; the ProcStat parsed from it views it
    std::optional<RunSigns> signs;
    std::optional<ProcStatm> memory;
    std::optional<struct stat> folder;
    std::optional<std::string> exeLink;  // absent: unreadable
};

// A process's folder and per-poll files, kept open from one poll to the next, with the last statm
// figures and the stat fields they were read beside.
struct ProcessEnumerator::KeptFiles {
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

    UniqueFd stat;
    UniqueFd statm;
    UniqueFd schedstat;       // invalid where the kernel has none
    uint64_t generation = 0;  // the last enumeration that read them
    std::unique_ptr<FirstRead> first;  // read ahead on another thread, not yet taken
    bool memoryKnown = false;
    MemorySigns memorySigns;
    ProcStatm memory;
    // The last stat read (its comm left out) and the run signs read just before it. `quietPossible`
    // when they can stand for the next polls' stat while the signs stay put: one thread (only it can
    // start another), not running when read, and turns counted by this kernel.
    bool quietPossible = false;
    RunSigns runSigns;
    ProcStat lastStat;
    // The run signs when the owner and the program were last checked, kept where such signs can stand
    // for the process (as for quietPossible): one that has not run since cannot have changed them.
    std::optional<RunSigns> ownerCheckedAt;
    std::optional<RunSigns> programCheckedAt;

    // Whether the process has not run since `checkedAt`, given this poll's signs.
    static bool stillSince(const std::optional<RunSigns> &checkedAt, const std::optional<RunSigns> &now) noexcept {
        return checkedAt && now == checkedAt;
    }
    std::optional<RunSigns> checkMark(const std::optional<RunSigns> &now) const noexcept {
        return quietPossible ? now : std::nullopt;
    }

    // Whether the process is still there: its kept files read nothing once it has ended.
    bool stillReadable(std::array<char, 4096> &buffer) const noexcept;

    void noteStat(const ProcStat &read, const std::optional<RunSigns> &signs) noexcept {
        quietPossible = signs && signs->turns > 0 && read.numThreads == 1 && read.state != 'R';
        runSigns = signs.value_or(RunSigns{});
        lastStat = read;
        lastStat.comm = {};
    }
};

// Read buffers reused by every process of every poll.
struct ProcessEnumerator::Buffers {
    std::array<char, 4096> stat;
    std::array<char, 256> statm;
    std::array<char, 256> schedstat;
    std::array<char, 4096> check;  // a kept file read only to see that its process is still there
    std::string status;
    std::string exeLink;
    std::vector<int32_t> pids;
    std::vector<size_t> quiet;   // records whose stat was not read this poll
    std::vector<uint8_t> fresh;  // per record: an identity first seen this poll
    size_t metIdentities = 0;    // entries of byIdentity_ and keptFiles_ this poll has met
    size_t metKept = 0;
};

namespace {

constexpr size_t kStatusMax = 16384;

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

}  // namespace

bool ProcessEnumerator::KeptFiles::stillReadable(std::array<char, 4096> &buffer) const noexcept {
    return !preadSmallFile(schedstat.valid() ? schedstat.get() : stat.get(), buffer).empty();
}

namespace {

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

std::string_view fileNameOf(std::string_view path) noexcept {
    const size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace

EnumeratorSettings EnumeratorSettings::forThisSystem() noexcept {
    return EnumeratorSettings{
        native::clockTicksPerSecond(), pageSizeBytes(), native::hostElfMachine(),
        keptProcessBudget(descriptorSoftLimit(), ProcessEnumerator::kDescriptorsPerProcess),
        std::clamp<size_t>(availableProcessorCount(), 1, ProcessEnumerator::kMaxFirstReadThreads), 256};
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
    readNewProcessesTogether(b.pids);
    std::vector<ProcessRecord> records = std::move(storage);
    records.clear();
    records.reserve(b.pids.size());
    b.quiet.clear();
    b.fresh.clear();
    b.metIdentities = 0;
    b.metKept = 0;
    for (const int32_t pid : b.pids) {
        ProcessRecord record;
        if (const ReadOutcome outcome = readProcess(pid, bootTimeSeconds, true, record); outcome.read) {
            if (outcome.quiet) {
                b.quiet.push_back(records.size());
            }
            b.fresh.push_back(outcome.fresh ? 1 : 0);
            records.push_back(std::move(record));
        }
    }
    // A process that has not run keeps its stat but for its parent, which changes when the parent ends
    // (or is reaped beside it as a zombie): such children are read again now.
    std::vector<size_t> ended;
    previousPids_.clear();
    for (const ProcessRecord &record : records) {
        previousPids_.push_back(record.pid);
    }
    for (const size_t index : b.quiet) {
        ProcessRecord &record = records[index];
        if (record.ppid <= 0) {
            continue;
        }
        const auto parentPid = std::lower_bound(previousPids_.begin(), previousPids_.end(), record.ppid);
        const size_t parent = static_cast<size_t>(parentPid - previousPids_.begin());
        const bool parentStays = parentPid != previousPids_.end() && *parentPid == record.ppid && b.fresh[parent] == 0 &&
                                 records[parent].status != static_cast<uint32_t>(ProcessStatusCode::zombie);
        if (!parentStays && !readProcess(record.pid, bootTimeSeconds, false, record).read) {
            ended.push_back(index);
        }
    }
    for (auto index = ended.rbegin(); index != ended.rend(); ++index) {
        records.erase(records.begin() + static_cast<std::ptrdiff_t>(*index));
        previousPids_.erase(previousPids_.begin() + static_cast<std::ptrdiff_t>(*index));
    }
    quietProcesses_ = b.quiet.size();
    // Walking the maps costs a cache miss per entry: skipped when every entry was met this poll.
    if (b.metIdentities != byIdentity_.size()) {
        std::erase_if(byIdentity_, [&](const auto &entry) { return entry.second.generation != generation_; });
    }
    if (b.metKept != keptFiles_.size()) {
        std::erase_if(keptFiles_, [&](const auto &entry) { return entry.second.generation != generation_; });
    }
    return records;
}

ProcessEnumerator::ReadOutcome ProcessEnumerator::readProcess(int32_t pid, uint64_t bootTimeSeconds, bool mayBeQuiet,
                                                              ProcessRecord &record) {
    Buffers &b = *buffers_;
    ProcStat stat;
    KeptFiles *kept = nullptr;
    KeptFiles opened;  // this poll's own files when none are kept; closed on return
    bool quiet = false;
    std::optional<RunSigns> signsNow;  // read this poll; kept processes only
    Metadata *quietMeta = nullptr;     // a quiet process's metadata, found when it was judged quiet
    uint64_t turns = 0;
    std::unique_ptr<FirstRead> first;  // what was read ahead; `stat` views it

    if (const auto found = keptFiles_.find(pid); found != keptFiles_.end()) {
        KeptFiles &files = found->second;
        first = std::move(files.first);
        // Read before stat: a run in between then shows at the next poll.
        const std::optional<RunSigns> signs =
            first ? first->signs : parseRunSigns(preadSmallFile(files.schedstat.get(), b.schedstat));
        signsNow = signs;
        const bool still = files.quietPossible && signs == files.runSigns;
        // What a quiet process's metadata says is kept with its identity; without it, read afresh.
        const auto known = mayBeQuiet && still && !dueThisPoll(generation_, pid, kStatRecheckPolls)
                               ? byIdentity_.find({pid, startTimeUnixMs(bootTimeSeconds, files.lastStat.starttimeTicks,
                                                                        settings_.clockTicksPerSecond)})
                               : byIdentity_.end();
        if (known != byIdentity_.end()) {
            quietMeta = &known->second;
            stat = files.lastStat;
            quiet = true;
            kept = &files;
            turns = files.runSigns.turns;
        } else if (parseProcStat(first ? std::string_view(first->stat) : preadSmallFile(files.stat.get(), b.stat),
                                 stat)) {
            // A kept file of an ended process reads nothing, even once its pid belongs to another
            // process: the pid is then looked up afresh.
            files.noteStat(stat, signs);
            kept = &files;
            turns = files.runSigns.turns;
        } else {
            if (files.generation == generation_) {
                --b.metKept;  // met earlier this poll, gone now
            }
            keptFiles_.erase(found);
        }
        if (kept != nullptr && kept->generation != generation_) {
            kept->generation = generation_;
            ++b.metKept;
        }
    }
    UniqueFd dir;  // the process's folder, when this read opened it
    if (kept == nullptr) {
        dir = fs_.openPidDir(pid);
        if (!dir.valid()) {
            return {};
        }
        opened.stat = UniqueFd(::openat(dir.get(), "stat", kReadFlags));
        const bool keep = keptFiles_.size() < settings_.descriptorBudget;
        std::optional<RunSigns> signs;
        if (keep) {
            opened.schedstat = UniqueFd(::openat(dir.get(), "schedstat", kReadFlags));
            signs = parseRunSigns(preadSmallFile(opened.schedstat.get(), b.schedstat));
        }
        // A process whose stat cannot be read has exited under us: leave it out rather than report a
        // made-up owner and start time.
        if (!parseProcStat(preadSmallFile(opened.stat.get(), b.stat), stat)) {
            return {};
        }
        opened.statm = UniqueFd(::openat(dir.get(), "statm", kReadFlags));
        if (opened.statm.valid() && keep) {
            opened.generation = generation_;
            ++b.metKept;
            opened.noteStat(stat, signs);
            signsNow = signs;
            kept = &keptFiles_.emplace(pid, std::move(opened)).first->second;
            turns = kept->runSigns.turns;
        }
    }
    // A kept process's folder is not kept: the rare reads that need it open it by pid, and a read of
    // a kept file after that open shows the pid still named the kept process when it was opened.
    bool folderOpened = dir.valid();
    const auto folder = [&]() -> int {
        if (!folderOpened) {
            folderOpened = true;
            dir = fs_.openPidDir(pid);
            if (dir.valid() && !kept->stillReadable(b.check)) {
                dir = UniqueFd();
            }
        }
        return dir.get();
    };

    record.pid = pid;
    record.ppid = stat.ppid;
    record.status = statusCodeForState(stat.state);
    record.nice = static_cast<int32_t>(stat.nice);
    record.priority = static_cast<int32_t>(stat.priority);
    record.thread_count = stat.numThreads > 0 ? static_cast<uint32_t>(stat.numThreads) : 0u;
    const uint64_t ticks = settings_.clockTicksPerSecond;
    record.start_time_unix_ms = startTimeUnixMs(bootTimeSeconds, stat.starttimeTicks, ticks);
    record.start_time_ticks = stat.starttimeTicks;
    // The whole thread group's time: schedstat would count the main thread only.
    record.cpu_time_ns = ticksToNanos(stat.utimeTicks + stat.stimeTicks, ticks);
    // The count is the main thread's: it stands for the process only where quiet reads trust it too.
    record.scheduled_turns = kept != nullptr && kept->quietPossible ? turns : 0;
    // statm, not stat, for the figures: the kernel's stat shows an approximate per-CPU sum of the
    // resident counters.
    ProcStatm statm;
    bool haveStatm = false;
    if (kept != nullptr) {
        const KeptFiles::MemorySigns signs = KeptFiles::MemorySigns::of(stat);
        if (kept->memoryKnown && kept->memorySigns == signs && !dueThisPoll(generation_, pid, kMemoryRecheckPolls)) {
            statm = kept->memory;
            haveStatm = true;
        } else {
            if (first && first->memory) {
                statm = *first->memory;
                haveStatm = true;
            } else {
                haveStatm = parseStatm(preadSmallFile(kept->statm.get(), b.statm), statm);
            }
            kept->memoryKnown = haveStatm;
            kept->memorySigns = signs;
            kept->memory = statm;
        }
    } else {
        haveStatm = parseStatm(preadSmallFile(opened.statm.get(), b.statm), statm);
    }
    if (haveStatm) {
        record.rss_bytes = statm.residentPages * settings_.pageSize;
        record.virtual_bytes = statm.sizePages * settings_.pageSize;
    }
    record.tree_rss_bytes = record.rss_bytes;

    const auto [it, inserted] = quietMeta != nullptr ? std::pair{byIdentity_.end(), false}
                                                     : byIdentity_.try_emplace(record.identity());
    Metadata &meta = quietMeta != nullptr ? *quietMeta : it->second;
    // The kernel gives /proc/PID the process's effective uid as its owner, dumpable or not, and an
    // fstat of it costs a tenth of producing status. So on the kernel's tree the owner is the uid,
    // taken when an identity is first seen and checked every kUidRecheckPolls polls. A fake tree's
    // folders do not follow their process: there status is read for the uid when an identity is first
    // seen and when its folder's owner changes, and every kStatusRecheckPolls polls whatever the folder
    // says.
    // A process that has not run since they were last checked cannot have changed its owner or program.
    const bool ownerIsUid = fs_.isKernelProcFs();
    const bool ownerStill = kept != nullptr && KeptFiles::stillSince(kept->ownerCheckedAt, signsNow);
    const bool programStill = kept != nullptr && KeptFiles::stillSince(kept->programCheckedAt, signsNow);
    bool readStatus = !ownerIsUid && (inserted || (!ownerStill && dueThisPoll(generation_, pid, kStatusRecheckPolls)));
    struct stat dirInfo {};
    if (inserted || readStatus || (!ownerStill && dueThisPoll(generation_, pid, kUidRecheckPolls))) {
        if (kept != nullptr) {
            kept->ownerCheckedAt = kept->checkMark(signsNow);
        }
        // Taken before status is read, so that a change in between shows at the next check.
        bool owned = false;
        if (first && first->folder) {
            dirInfo = *first->folder;
            owned = true;
        } else {
            owned = ::fstat(folder(), &dirInfo) == 0;
        }
        if (!owned) {
            dirInfo.st_uid = meta.dirOwner;
        }
        if (!ownerIsUid) {
            readStatus = readStatus || dirInfo.st_uid != meta.dirOwner;
        } else if (owned) {
            meta.uid = dirInfo.st_uid;
            meta.dirOwner = dirInfo.st_uid;
        } else if (inserted) {
            byIdentity_.erase(it);  // gone before its owner could be told
            return {};
        }
    }
    if (readStatus) {
        std::optional<uint32_t> uid;
        if (ProcFs::readFileAt(folder(), "status", b.status, kStatusMax) == 0) {
            uid = parseStatusEffectiveUid(b.status);
        }
        if (!uid) {
            if (inserted) {
                byIdentity_.erase(it);
            }
            return {};
        }
        meta.uid = *uid;
        meta.dirOwner = dirInfo.st_uid;
    }
    // An exec changes the comm unless the new program's name starts like the old one's; that rare
    // case is caught by the exe link, read every few polls instead of on every one.
    const bool commChanged = !inserted && !quiet && meta.comm != stat.comm;
    if (inserted || commChanged || (!programStill && dueThisPoll(generation_, pid, kExeRecheckPolls))) {
        if (kept != nullptr) {
            kept->programCheckedAt = kept->checkMark(signsNow);
        }
        if (first) {
            b.exeLink = first->exeLink.value_or(std::string());
        } else if (ProcFs::readLinkAt(folder(), "exe", b.exeLink) != 0) {
            b.exeLink.clear();
        }
        if (inserted || commChanged || meta.exeLink != b.exeLink) {
            refreshMetadata(record.identity(), stat, meta);
        }
    }
    if (meta.generation != generation_) {
        meta.generation = generation_;
        ++b.metIdentities;
    }

    record.uid = meta.uid;
    record.flags = meta.flags;
    record.name = meta.name;
    record.executable_path = meta.executablePath;
    record.app_bundle_path = meta.appPath;
    record.user_name = userName(record.uid);
    return {true, quiet, inserted};
}

void ProcessEnumerator::readNewProcessesTogether(const std::vector<int32_t> &pids) {
    const size_t room = settings_.descriptorBudget > keptFiles_.size() ? settings_.descriptorBudget - keptFiles_.size() : 0;
    const size_t minimum = std::max<size_t>(settings_.sharedFirstReadMinimum, 1);
    if (settings_.firstReadThreads < 2 || room < minimum) {
        return;
    }
    std::vector<int32_t> met;
    for (const int32_t pid : pids) {
        if (met.size() == room) {
            break;
        }
        if (!keptFiles_.contains(pid)) {
            met.push_back(pid);
        }
    }
    if (met.size() < minimum) {
        return;
    }
    // Each thread opens what a kept process keeps and reads what its first poll reads through them;
    // the poll then takes those reads in its usual order, so the results are the same as read there.
    std::vector<std::optional<KeptFiles>> opened(met.size());
    const auto readRange = [&](size_t begin, size_t end) {
        std::array<char, 4096> statBuffer;
        std::array<char, 256> smallBuffer;
        std::string link;
        for (size_t i = begin; i < end; ++i) {
            const UniqueFd dir = fs_.openPidDir(met[i]);
            if (!dir.valid()) {
                continue;
            }
            KeptFiles files;
            files.stat = UniqueFd(::openat(dir.get(), "stat", kReadFlags));
            files.schedstat = UniqueFd(::openat(dir.get(), "schedstat", kReadFlags));
            files.statm = UniqueFd(::openat(dir.get(), "statm", kReadFlags));
            if (!files.stat.valid() || !files.statm.valid()) {
                continue;  // read the usual way, which tells an ended process from one without statm
            }
            auto read = std::make_unique<FirstRead>();
            read->signs = parseRunSigns(preadSmallFile(files.schedstat.get(), smallBuffer));
            read->stat.assign(preadSmallFile(files.stat.get(), statBuffer));
            if (ProcStatm memory; parseStatm(preadSmallFile(files.statm.get(), smallBuffer), memory)) {
                read->memory = memory;
            }
            if (struct stat folder {}; ::fstat(dir.get(), &folder) == 0) {
                read->folder = folder;
            }
            if (ProcFs::readLinkAt(dir.get(), "exe", link) == 0) {
                read->exeLink = link;
            }
            files.first = std::move(read);
            opened[i] = std::move(files);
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
    helpers.clear();
    for (size_t i = 0; i < met.size(); ++i) {
        if (opened[i]) {
            keptFiles_.insert_or_assign(met[i], std::move(*opened[i]));
        }
    }
}

void ProcessEnumerator::refreshMetadata(const ProcessIdentityKey &identity, const ProcStat &stat, Metadata &meta) {
    Buffers &b = *buffers_;
    ++metadataReads_;
    const std::string_view comm = stat.comm;
    meta.comm.assign(comm);
    meta.exeLink = b.exeLink;
    meta.executablePath = executablePathFromLink(b.exeLink);
    meta.name = meta.executablePath.empty() ? repairUtf8(comm) : std::string(fileNameOf(meta.executablePath));
    // The facts of an earlier program are not this one's: not known until the source answers.
    meta.appPath.clear();
    meta.flags = 0;
    if (!b.exeLink.empty()) {
        facts_->request({identity, stat.starttimeTicks, b.exeLink, meta.executablePath});
    }
}

void ProcessEnumerator::applyFinishedFacts() {
    for (ExecutableFactsSource::Finished &done : facts_->takeFinished()) {
        const auto it = byIdentity_.find(done.identity);
        // Facts of a program the process has since left behind are dropped.
        if (it != byIdentity_.end() && it->second.exeLink == done.exeLink) {
            it->second.flags = done.flags;
            it->second.appPath = std::move(done.appPath);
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
    return byIdentity_.size();
}

size_t ProcessEnumerator::keptProcessCount() const {
    std::lock_guard lock(mutex_);
    return keptFiles_.size();
}

size_t ProcessEnumerator::quietProcessCount() const {
    std::lock_guard lock(mutex_);
    return quietProcesses_;
}

uint64_t ProcessEnumerator::metadataReadCount() const {
    std::lock_guard lock(mutex_);
    return metadataReads_;
}

}  // namespace quillmoor::native
