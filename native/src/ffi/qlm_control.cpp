// The control family of the C interface: identity-checked signals, and who holds a connection.
#include "qlm/qlm_control.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <functional>
#include <vector>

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
    // The null callback becomes an empty std::function in the checked form, so signalIdentity gets
    // no condition from the caller.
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
        // An unknown kind returns before any process is looked at; the error number is cleared so
        // that the caller does not read an old one.
        if (out_errno != nullptr) *out_errno = 0;
        return QLM_SIGNAL_INVALID;
    }
    // The callback's answer is true for any nonzero int. The lambda refers to this call's own
    // parameters, so it must not be used after the function returns.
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
    // An exception leaving a noexcept function would end the program, so whatever is thrown here
    // becomes ENOMEM.
    try {
        quillmoor::native::ProcessIdentityFacts facts;
        // A failure leaves *out as it was: the caller may read the record only after a return of
        // 0.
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

extern "C" int32_t qlm_unix_waiting_clients(int32_t listen_fd, uint64_t *client_inodes, uint32_t capacity,
                                            uint32_t *out_count) noexcept {
    // A null array is accepted with capacity 0, which turns the call into a count: any waiting
    // client then gives ENOBUFS, with the number in out_count.
    if (out_count == nullptr || (client_inodes == nullptr && capacity > 0)) {
        return EINVAL;
    }
    *out_count = 0;
    try {
        std::vector<uint64_t> waiting;
        // out_count is already 0 at this point, so a failed lookup does not leave an old count
        // behind.
        if (const int err = quillmoor::native::waitingClients(listen_fd, waiting); err != 0) {
            return err;
        }
        *out_count = static_cast<uint32_t>(waiting.size());
        // out_count gets the full number even when the array is too small: 5 waiting clients and a
        // capacity of 3 give a count of 5, three inodes written and ENOBUFS, so the caller knows
        // how much room a retry needs.
        const size_t filled = std::min<size_t>(waiting.size(), capacity);
        std::copy_n(waiting.begin(), filled, client_inodes);
        return waiting.size() > capacity ? ENOBUFS : 0;
    } catch (...) {
        return ENOMEM;
    }
}

extern "C" int32_t qlm_unix_peer_inode(int32_t fd, uint64_t *out_inode) noexcept {
    if (out_inode == nullptr) {
        return EINVAL;
    }
    try {
        return quillmoor::native::unixPeerInode(fd, *out_inode);
    } catch (...) {
        return ENOMEM;
    }
}

extern "C" uint8_t qlm_process_holds_unix_socket(int32_t pid, uint64_t inode) noexcept {
    try {
        return quillmoor::native::holdsSocket(procFs(), pid, inode) ? 1 : 0;
    } catch (...) {
        // An exception counts as not holding the socket; 1 is returned only after a lookup that
        // ran to its end and found it.
        return 0;
    }
}
