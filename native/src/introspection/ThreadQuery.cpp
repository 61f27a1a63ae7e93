/*
 * Lists a process's threads with their state and CPU share. queryThreads takes the summary first,
 * then the start time that completes the process's identity, then one sample per thread, and lets
 * the history turn the cumulative times into shares. A failure of the summary, the start time or
 * the task folder drops the pid's history and returns an error state, while a single unreadable
 * thread is just left out.
 */
#include "introspection/ThreadQuery.h"

#include <algorithm>
#include <charconv>

#include "platform/ProcStat.h"
#include "platform/SystemFacts.h"

namespace quillmoor::native {
namespace {

struct ThreadSample {
    uint64_t tid;
    uint64_t cpuNs;
    char state;
};

// schedstat's run time is exact; stat's tick counts are the fallback when the kernel lacks it.
uint64_t threadCpuNs(int taskDir, const std::string &tid, const ProcStat &stat, std::string &buffer) {
    // The first number in the file is the run time in nanoseconds, and from_chars stops at the
    // blank after it. The read overwrites `buffer`, so the caller must have parsed its stat text
    // before.
    if (ProcFs::readFileAt(taskDir, (tid + "/schedstat").c_str(), buffer, 256) == 0) {
        uint64_t ns = 0;
        auto [ptr, ec] = std::from_chars(buffer.data(), buffer.data() + buffer.size(), ns);
        if (ec == std::errc() && ptr != buffer.data()) {
            return ns;
        }
    }
    return ticksToNanos(stat.utimeTicks + stat.stimeTicks, clockTicksPerSecond());
}

}  // namespace

const char *threadStateName(char state) noexcept {
    switch (state) {
    case 'R': return "running";
    case 'S':
    case 'I': return "waiting";
    case 'D': return "uninterruptible";
    case 'T':
    case 't': return "stopped";
    case 'Z':
    case 'X': return "halted";
    default: return "unknown";
    }
}

ThreadResult queryThreads(const ProcFs &procFs, const Clock &clock, ThreadCpuHistory &history, int32_t pid) {
    ThreadResult result;
    if (pid < 1) {
        result.state = CapabilityState::notFound();
        return result;
    }
    // May wait up to kTranslationWaitNs, half a second, for the shared worker.
    TaskSummaryResult summary = queryTaskSummary(procFs, pid);
    ProcessIdentityKey identity{pid, 0};
    // `err` stays 0 when the summary failed, and the branch below then reports the summary's own
    // state.
    int err = summary.state.isAvailable() ? readStartTimeUnixMs(procFs, pid, identity.start_time_unix_ms) : 0;
    if (!summary.state.isAvailable() || err != 0) {
        history.forgetPid(pid);
        result.state = summary.state.isAvailable() ? mapProcErrno(err, pid) : summary.state;
        return result;
    }
    result.summary = summary.summary;

    UniqueFd taskDir = procFs.openDir(std::to_string(pid) + "/task");
    std::vector<int32_t> tids;
    // errno is taken as openDir's error, so nothing that may set it belongs between the two.
    err = taskDir.valid() ? ProcFs::listNumericEntriesAt(taskDir.get(), tids) : errno;
    if (err != 0) {
        history.forgetPid(pid);
        result.state = mapProcErrno(err, pid);
        return result;
    }
    if (tids.empty()) {
        return result;
    }
    std::vector<ThreadSample> samples;
    samples.reserve(tids.size());
    std::string buffer;
    for (int32_t tid : tids) {
        const std::string name = std::to_string(tid);
        if (ProcFs::readFileAt(taskDir.get(), (name + "/stat").c_str(), buffer, 4096) != 0) {
            continue;  // the thread ended while we looked
        }
        ProcStat stat;
        if (!parseProcStat(buffer, stat) || tid <= 0) {
            continue;
        }
        const char state = stat.state;  // before the buffer is reused
        samples.push_back({static_cast<uint64_t>(tid), threadCpuNs(taskDir.get(), name, stat, buffer), state});
    }
    // The order must stand from here on: shares come back by position, so percent[i] belongs to
    // samples[i].
    std::sort(samples.begin(), samples.end(), [](const auto &a, const auto &b) { return a.tid < b.tid; });
    const uint64_t now = clock.monotonicNanos();

    ThreadCpuHistory::Samples times;
    times.reserve(samples.size());
    for (const ThreadSample &s : samples) {
        times.emplace_back(s.tid, s.cpuNs);
    }
    ThreadCpuHistory::Shares shares = history.record(identity, times, now);
    result.threads.reserve(samples.size());
    for (size_t i = 0; i < samples.size(); ++i) {
        result.threads.push_back({threadStateName(samples[i].state), samples[i].tid, shares.percent[i], shares.approximate});
    }
    return result;
}

}  // namespace quillmoor::native
