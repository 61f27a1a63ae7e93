#include "Control/ProcessControl.h"

#include "Control/ProcessControlCodec.h"
#include "qlm/qlm_control.h"

namespace quillmoor::core::ProcessControl {

ProcessControlOutcome perform(ProcessControlSignalKind kind, const ProcessIdentity &identity) {
    if (identity.pid < 2) {
        return ProcessControlOutcome::invalidTarget();
    }
    int32_t error = 0;
    const uint32_t outcome = qlm_signal_process(identity.pid, identity.startTimeTicks, rawValue(kind), &error);
    return ProcessControlCodec::fromNative(outcome, error);
}

}  // namespace quillmoor::core::ProcessControl
