/*
 * Reads a pid's current start time through the native library and compares it with a remembered
 * one, to notice when the pid has passed to another process.
 */
#include "Inspection/ProcessStartTimeReader.h"

#include "qlm/qlm_control.h"

namespace quillmoor::core::ProcessStartTime {

std::optional<uint64_t> readLive(int32_t pid) {
    QlmProcessIdentity facts{};
    if (pid <= 0 || qlm_read_process_identity(pid, &facts) != 0) {
        return std::nullopt;
    }
    return facts.start_time_unix_ms;
}

bool stillNames(const ProcessStartTimeReader &reader, const ProcessIdentity &identity) {
    const std::optional<uint64_t> live = reader(identity.pid);
    // No live process means no match; otherwise the native library decides whether the two times
    // are close enough.
    return live && qlm_start_times_match(identity.startTimeUnixMs, *live) != 0;
}

}  // namespace quillmoor::core::ProcessStartTime
