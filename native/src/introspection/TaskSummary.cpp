/*
 * Builds the summary of one process from its /proc folder. queryTaskSummary reads the status text
 * once, takes its numbers through statusNumber and statusField, adds up the per-thread switch
 * counts and passes the effective uid from the same text to runsTranslated. That one leaves
 * reading the executable's header to a worker, because opening it may block, and takes a late
 * answer as no. Only a failed read of the status file fails the whole query; the later steps have
 * fallbacks.
 */
#include "introspection/TaskSummary.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <fcntl.h>
#include <memory>

#include "enumeration/BinaryTranslation.h"
#include "platform/ExecutableLane.h"
#include "platform/StallTolerantWorker.h"
#include "platform/SystemFacts.h"

namespace quillmoor::native {
namespace {

// A missing key or a value that is not a number gives 0, because from_chars leaves `value`
// untouched on failure; text after the digits is ignored.
int64_t statusNumber(std::string_view status, std::string_view key) noexcept {
    std::string_view text = statusField(status, key);
    int64_t value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

}  // namespace

// The result is a view into `status`, so it must not outlive that text.
std::string_view statusField(std::string_view status, std::string_view key) noexcept {
    size_t pos = 0;
    while (pos < status.size()) {
        size_t end = status.find('\n', pos);
        if (end == std::string_view::npos) {
            end = status.size();
        }
        std::string_view line = status.substr(pos, end - pos);
        // The match starts at the line's first character and needs a colon right after the key, so
        // "voluntary_ctxt_switches" does not hit the "nonvoluntary_ctxt_switches" line.
        if (line.size() > key.size() && line.substr(0, key.size()) == key && line[key.size()] == ':') {
            std::string_view value = line.substr(key.size() + 1);
            const size_t first = value.find_first_not_of(" \t");
            return first == std::string_view::npos ? std::string_view() : value.substr(first);
        }
        pos = end + 1;
    }
    return {};
}

std::optional<uint32_t> effectiveUidOf(std::string_view status) noexcept {
    std::string_view uids = statusField(status, "Uid");  // real, effective, saved, file system
    const size_t gap = uids.find_first_of(" \t");
    if (gap == std::string_view::npos) {
        return std::nullopt;
    }
    // In "1000 1001 1000 1000" the gap is at 4 and five characters go, which leaves 1001 in front.
    // When only blanks follow the gap, min turns npos into the full size, and the parse below
    // fails on the empty text.
    uids.remove_prefix(std::min(uids.find_first_not_of(" \t", gap), uids.size()));
    uint32_t uid = 0;
    const auto [end, error] = std::from_chars(uids.data(), uids.data() + uids.size(), uid);
    return error == std::errc() && end != uids.data() ? std::optional(uid) : std::nullopt;
}

bool runsTranslated(const ProcFs &procFs, int32_t pid, StallTolerantWorker &worker, uint64_t waitNs,
                    std::optional<uint32_t> owner) {
    UniqueFd dir = procFs.openDir(std::to_string(pid));
    std::string link;
    if (!dir.valid() || ProcFs::readLinkAt(dir.get(), "exe", link) != 0) {
        return false;
    }
    const std::string lane = executableLaneAt(dir.get());
    // Shared ownership, because the job can outlast this call when the wait runs out: it must then
    // still have an open descriptor and a place to store its answer. The lane is taken before
    // this, since the move empties `dir`.
    auto dirFd = std::make_shared<UniqueFd>(std::move(dir));
    auto translated = std::make_shared<std::atomic<bool>>(false);
    const uint16_t host = hostElfMachine();
    const bool answered = worker.runWithin(
        lane,
        [dirFd, translated, host] {
            // May block for as long as the executable's file system does.
            const UniqueFd exe(::openat(dirFd->get(), "exe", O_RDONLY | O_CLOEXEC | O_NOCTTY));
            const std::optional<uint16_t> machine = exe.valid() ? elfMachineOfFile(exe.get()) : std::nullopt;
            translated->store(machine && isForeignMachine(*machine, host));
        },
        waitNs, owner ? StallTolerantWorker::Party{*owner} : StallTolerantWorker::kNoParty);
    return answered && translated->load();
}

TaskSummaryResult queryTaskSummary(const ProcFs &procFs, int32_t pid, StallTolerantWorker *worker,
                                   uint64_t translationWaitNs) {
    TaskSummaryResult result;
    std::string status;
    const std::string dir = std::to_string(pid);
    if (int err = procFs.readFile(dir + "/status", status, 64 * 1024); err != 0) {
        result.state = mapProcErrno(err, pid);
        return result;
    }
    const auto switchesOf = [](std::string_view text) {
        return statusNumber(text, "voluntary_ctxt_switches") + statusNumber(text, "nonvoluntary_ctxt_switches");
    };
    result.summary.threads = static_cast<int32_t>(statusNumber(status, "Threads"));
    // The process's own status counts its main thread only; every thread keeps its count in its task
    // folder. Without that folder the main thread's count is the best there is.
    int64_t threadSwitches = 0;
    bool anyThread = false;
    if (UniqueFd tasks = procFs.openDir(dir + "/task"); tasks.valid()) {
        std::vector<int32_t> tids;
        std::string threadStatus;
        if (ProcFs::listNumericEntriesAt(tasks.get(), tids) == 0) {
            for (const int32_t tid : tids) {
                if (ProcFs::readFileAt(tasks.get(), (std::to_string(tid) + "/status").c_str(), threadStatus, 64 * 1024) ==
                    0) {
                    threadSwitches += switchesOf(threadStatus);
                    anyThread = true;
                }
            }
        }
    }
    // The thread sum replaces the process's own count, since the main thread is in the task folder
    // too. With 12 switches for the main thread and 35 for another the result is 47; adding the
    // status figure would count the 12 twice.
    result.summary.contextSwitches = anyThread ? threadSwitches : switchesOf(status);
    result.summary.translated = runsTranslated(procFs, pid, worker != nullptr ? *worker : *StallTolerantWorker::shared(),
                                               translationWaitNs, effectiveUidOf(status));
    return result;
}

std::string taskSummaryText(const TaskSummary &summary) {
    if (summary.threads <= 0 && summary.contextSwitches <= 0) {
        return "\xE2\x80\x94";
    }
    // At least one figure is positive here; a negative other one is shown as 0.
    const int64_t threads = summary.threads < 0 ? 0 : summary.threads;
    const int64_t switches = summary.contextSwitches < 0 ? 0 : summary.contextSwitches;
    return "~" + std::to_string(threads) + " threads \xC2\xB7 ~" + std::to_string(switches) + " context switches";
}

}  // namespace quillmoor::native
