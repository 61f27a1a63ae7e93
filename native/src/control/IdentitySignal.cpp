#include "control/IdentitySignal.h"

#include <cerrno>

#include "control/ProcessIdentityFacts.h"
#include "platform/Pidfd.h"
#include "platform/ProcStat.h"
#include "qlm/qlm_control.h"

namespace quillmoor::native {

namespace {

IdentitySignalResult fromErrno(int error) {
    switch (error) {
    case ESRCH:
    case ENOENT:
        return {QLM_SIGNAL_NOT_FOUND, error};
    case EPERM:
    case EACCES:
        return {QLM_SIGNAL_PERMISSION_DENIED, error};
    case EINVAL:
        return {QLM_SIGNAL_INVALID, error};
    default:
        return {QLM_SIGNAL_FAILED, error};
    }
}

}  // namespace

bool startTimesMatch(uint64_t chosen, uint64_t actual) noexcept {
    const uint64_t difference = chosen > actual ? chosen - actual : actual - chosen;
    return difference <= kStartTimeToleranceMs;
}

IdentitySignalResult signalIdentity(const ProcFs &procFs, int32_t pid, uint64_t startTimeTicks, int signalNumber,
                                    const std::function<bool()> &proceed) noexcept {
    if (pid <= 0) {
        return {QLM_SIGNAL_INVALID, 0};
    }
    // Pin first, then compare: if the pid was reused before the pidfd was opened, the start time read
    // afterwards is the newcomer's and does not match; once it matches, the pidfd can reach no other.
    UniqueFd pidfd(openPidfd(pid));
    if (!pidfd.valid()) {
        return fromErrno(errno);
    }
    std::string buffer;
    ProcStat stat;
    if (int err = readProcStat(procFs, pid, buffer, stat); err != 0) {
        return err == EACCES || err == EPERM ? IdentitySignalResult{QLM_SIGNAL_PERMISSION_DENIED, err}
                                             : IdentitySignalResult{QLM_SIGNAL_NOT_FOUND, err};
    }
    if (stat.starttimeTicks != startTimeTicks || hasExited(stat.state, stat.numThreads)) {
        return {QLM_SIGNAL_NOT_FOUND, 0};
    }
    if (proceed && !proceed()) {
        return {QLM_SIGNAL_WITHDRAWN, 0};
    }
    if (pidfdSendSignal(pidfd.get(), signalNumber) != 0) {
        return fromErrno(errno);
    }
    return {QLM_SIGNAL_SENT, 0};
}

}  // namespace quillmoor::native
