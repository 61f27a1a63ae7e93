/*
 * Answers at once with fixed results, whichever process is asked about and whatever time limit is
 * given. The queries all report the available state with empty or placeholder content, so callers
 * take their success path without any real process being read. Nothing is stored between calls, so
 * their order does not matter.
 */
#include "Testing/MockHelperService.h"

namespace quillmoor::core {

CapabilityResult<std::vector<FileDescriptorRow>> MockHelperService::queryFiles(const ProcessIdentity &,
                                                                               std::chrono::milliseconds) {
    // Available with an empty list means the query worked and found nothing, which differs from a
    // failed query.
    return {CapabilityState::available(), std::vector<FileDescriptorRow>{}};
}

CapabilityResult<std::vector<NetworkEndpointRow>> MockHelperService::queryNetwork(const ProcessIdentity &,
                                                                                  std::chrono::milliseconds) {
    return {CapabilityState::available(), std::vector<NetworkEndpointRow>{}};
}

CapabilityResult<ThreadInspection> MockHelperService::queryThreads(const ProcessIdentity &, std::chrono::milliseconds) {
    return {CapabilityState::available(), ThreadInspection{}};
}

CapabilityResult<SecurityDetail> MockHelperService::querySecurity(const ProcessIdentity &, std::chrono::milliseconds) {
    // Only these two texts are set; the other fields keep the type's defaults.
    SecurityDetail detail;
    detail.signingStatus = QStringLiteral("unknown");
    detail.architecture = QStringLiteral("\u2014");
    return {CapabilityState::available(), std::move(detail)};
}

CapabilityResult<QString> MockHelperService::queryArguments(const ProcessIdentity &, std::chrono::milliseconds) {
    return {CapabilityState::available(), QString()};
}

ProcessControlOutcome MockHelperService::sendProcessSignal(const ProcessIdentity &, ProcessControlSignalKind,
                                                           std::chrono::milliseconds) {
    // No signal is sent; each kind is reported as a success.
    return ProcessControlOutcome::success();
}

}  // namespace quillmoor::core
