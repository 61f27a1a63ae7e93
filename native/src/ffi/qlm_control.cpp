// The control family of the C interface: identity-checked signals, and who holds a connection.
#include "qlm/qlm_control.h"

#include <cerrno>
#include <csignal>
#include <functional>

#include "control/ConnectionHolder.h"
#include "control/IdentitySignal.h"
#include "control/ProcessIdentityFacts.h"

namespace {

// Never destroyed: a caller's thread may still be in a call while the program exits.
const quillmoor::native::ProcFs &procFs() {
    static const auto *const fs = new quillmoor::native::ProcFs("/proc");
    return *fs;
}

}  // namespace

extern "C" uint32_t qlm_signal_process(int32_t pid, uint64_t start_time_ticks, uint32_t kind,
                                       int32_t *out_errno) noexcept {
    return qlm_signal_process_checked(pid, start_time_ticks, kind, nullptr, nullptr, out_errno);
}

extern "C" uint32_t qlm_signal_process_checked(int32_t pid, uint64_t start_time_ticks, uint32_t kind,
                                               int (*proceed)(void *context), void *context,
                                               int32_t *out_errno) noexcept {
    int signalNumber = 0;
    switch (kind) {
    case QLM_SIGNAL_TERMINATE: signalNumber = SIGTERM; break;
    case QLM_SIGNAL_FORCE_TERMINATE: signalNumber = SIGKILL; break;
    case QLM_SIGNAL_SUSPEND: signalNumber = SIGSTOP; break;
    case QLM_SIGNAL_RESUME: signalNumber = SIGCONT; break;
    default:
        if (out_errno != nullptr) *out_errno = 0;
        return QLM_SIGNAL_INVALID;
    }
    const auto result = quillmoor::native::signalIdentity(procFs(), pid, start_time_ticks, signalNumber,
                                                              proceed == nullptr ? std::function<bool()>()
                                                                                 : [&] { return proceed(context) != 0; });
    if (out_errno != nullptr) {
        *out_errno = result.error;
    }
    return result.outcome;
}

extern "C" int32_t qlm_read_process_identity(int32_t pid, QlmProcessIdentity *out) noexcept {
    if (out == nullptr) {
        return EINVAL;
    }
    try {
        quillmoor::native::ProcessIdentityFacts facts;
        if (int err = quillmoor::native::readProcessIdentityFacts(procFs(), pid, facts); err != 0) {
            return err;
        }
        *out = QlmProcessIdentity{facts.startTimeUnixMs, facts.startTimeTicks, facts.uid,
                                  static_cast<uint8_t>(facts.kernelThread ? 1 : 0),
                                  static_cast<uint8_t>(facts.threadGroupLeader ? 1 : 0),
                                  static_cast<uint8_t>(facts.exited ? 1 : 0), {}};
        return 0;
    } catch (...) {
        return ENOMEM;
    }
}

extern "C" uint8_t qlm_start_times_match(uint64_t chosen_unix_ms, uint64_t actual_unix_ms) noexcept {
    return quillmoor::native::startTimesMatch(chosen_unix_ms, actual_unix_ms) ? 1 : 0;
}

extern "C" uint8_t qlm_process_holds_unix_peer(int32_t pid, int32_t fd) noexcept {
    try {
        uint64_t peer = 0;
        return quillmoor::native::unixPeerInode(fd, peer) == 0 && quillmoor::native::holdsSocket(procFs(), pid, peer) ? 1 : 0;
    } catch (...) {
        return 0;
    }
}
