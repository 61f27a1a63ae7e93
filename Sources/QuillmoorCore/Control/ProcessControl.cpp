#include "Control/ProcessControl.h"

#include <cstring>

#include "qlm/qlm_control.h"

namespace quillmoor::core::ProcessControl {

ProcessControlOutcome perform(ProcessControlSignalKind kind, const ProcessIdentity &identity) {
    if (identity.pid < 2) {
        return ProcessControlOutcome::invalidTarget();
    }
    int32_t error = 0;
    switch (qlm_signal_process(identity.pid, identity.startTimeUnixMs, rawValue(kind), &error)) {
    case QLM_SIGNAL_SENT: return ProcessControlOutcome::success();
    case QLM_SIGNAL_NOT_FOUND: return ProcessControlOutcome::processNotFound();
    case QLM_SIGNAL_PERMISSION_DENIED: return ProcessControlOutcome::permissionDenied();
    case QLM_SIGNAL_INVALID: return ProcessControlOutcome::invalidTarget();
    default: break;
    }
    char buffer[256] = {};
    // The GNU strerror_r returns the text, which may or may not live in the buffer.
    const char *text = ::strerror_r(error, buffer, sizeof buffer);
    return ProcessControlOutcome::failed(error, QString::fromLocal8Bit(text));
}

}  // namespace quillmoor::core::ProcessControl
