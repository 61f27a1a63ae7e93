// The control family of the C interface: identity-checked signals.
#include "qlm/qlm_control.h"

#include <csignal>

#include "control/IdentitySignal.h"

namespace {

const quillmoor::native::ProcFs &procFs() {
    static const quillmoor::native::ProcFs fs("/proc");
    return fs;
}

}  // namespace

extern "C" uint32_t qlm_signal_process(int32_t pid, uint64_t start_time_unix_ms, uint32_t kind,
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
    const auto result = quillmoor::native::signalIdentity(procFs(), pid, start_time_unix_ms, signalNumber);
    if (out_errno != nullptr) {
        *out_errno = result.error;
    }
    return result.outcome;
}
