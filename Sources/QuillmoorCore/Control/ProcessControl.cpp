/*
 * Turns a signal request into one native call and the native answer into a ProcessControlOutcome.
 * perform is performChecked with an empty question.
 */
#include "Control/ProcessControl.h"

#include "Control/ProcessControlCodec.h"
#include "qlm/qlm_control.h"

namespace quillmoor::core::ProcessControl {

ProcessControlOutcome perform(ProcessControlSignalKind kind, const ProcessIdentity &identity) {
    return performChecked(kind, identity, {});
}

ProcessControlOutcome performChecked(ProcessControlSignalKind kind, const ProcessIdentity &identity,
                                     const std::function<bool()> &proceed) {
    // Refused before the native call: kill() reads 0 and negative pids as process groups, and pid
    // 1 is the init process.
    if (identity.pid < 2) {
        return ProcessControlOutcome::invalidTarget();
    }
    int32_t error = 0;
    // The lambda captures nothing, so the unary plus can turn it into a plain C function pointer;
    // the std::function travels as the context argument instead. An empty proceed passes a null
    // callback.
    const auto ask = [](void *context) { return (*static_cast<const std::function<bool()> *>(context))() ? 1 : 0; };
    const uint32_t outcome =
        qlm_signal_process_checked(identity.pid, identity.startTimeTicks, rawValue(kind), proceed ? +ask : nullptr,
                                   const_cast<std::function<bool()> *>(&proceed), &error);
    return ProcessControlCodec::fromNative(outcome, error);
}

}  // namespace quillmoor::core::ProcessControl
