/*
 * Sorts the errno of a failed /proc read into a state, splitting permission errors by pid.
 */
#include "introspection/CapabilityState.h"

#include <cerrno>
#include <unistd.h>

namespace quillmoor::native {

CapabilityState mapProcErrno(int error, int32_t pid) {
    // A failed read stands for a failed call that returned -1.
    if (error == EPERM || error == EACCES) {
        // With EACCES, pid 42 needs the helper, while pid 4200 or our own is restricted.
        if (pid >= 1 && pid <= 99 && pid != ::getpid()) {
            return CapabilityState::helperRequired("protected process");
        }
        return CapabilityState::restricted("permission denied (-1)");
    }
    // Either can mean the process ended before or during the read.
    if (error == ESRCH || error == ENOENT) {
        return CapabilityState::terminated();
    }
    return CapabilityState::error("/proc read failed (-1)", static_cast<uint32_t>(error));
}

}  // namespace quillmoor::native
