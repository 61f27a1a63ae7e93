/*
 * Reads a process's identity facts from two proc files: stat gives the start time, flags, state
 * and thread count, status gives the uid and thread group. `out` is written only after both have
 * been read and parsed, so on an error it keeps what it held.
 */
#include "control/ProcessIdentityFacts.h"

#include <cerrno>
#include <string>

#include "platform/ProcStat.h"
#include "text/Fields.h"

namespace quillmoor::native {

bool hasKernelThreadFlag(uint32_t statFlags) noexcept { return (statFlags & kProcessFlagKernelThread) != 0; }

// State Z with a count of 1 has exited; Z with a count of 3 has not.
bool hasExited(char state, int64_t numThreads) noexcept { return (state == 'Z' || state == 'X') && numThreads <= 1; }

int readProcessIdentityFacts(const ProcFs &procFs, int32_t pid, ProcessIdentityFacts &out) {
    if (pid <= 0) {
        return ESRCH;
    }
    std::string buffer;
    ProcStat stat;
    uint64_t startUnixMs = 0;
    if (int err = readProcStatWithStartTime(procFs, pid, buffer, stat, startUnixMs); err != 0) {
        return err;
    }
    std::string status;
    if (int err = procFs.readFile(std::to_string(pid) + "/status", status, 16384); err != 0) {
        return err;
    }
    const auto uidLine = lineAfter(status, "Uid:");
    const auto tgidLine = lineAfter(status, "Tgid:");
    uint32_t uid = 0;
    int32_t tgid = 0;
    // The Uid line lists the real uid first: "1000 0 0 0" gives 1000, so a set-uid program counts
    // as its starter's.
    if (!uidLine || !parseNumber(FieldCursor(*uidLine).next(), uid) || !tgidLine ||
        !parseNumber(FieldCursor(*tgidLine).next(), tgid)) {
        return EPROTO;
    }
    out.startTimeTicks = stat.starttimeTicks;
    out.startTimeUnixMs = startUnixMs;
    out.uid = uid;
    out.kernelThread = hasKernelThreadFlag(stat.flags);
    // /proc/TID answers for a thread too, with the whole process's files: only the leader is the process.
    out.threadGroupLeader = tgid == pid && stat.pid == pid;
    out.exited = hasExited(stat.state, stat.numThreads);
    return 0;
}

}  // namespace quillmoor::native
