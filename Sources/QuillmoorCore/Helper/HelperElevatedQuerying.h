// What the application asks of the privileged helper beyond its status: the detail queries and the
// signal request for processes the user may not read or signal. Every request names a whole process
// identity, so the helper refuses a pid that now belongs to another process.
#pragma once

#include <QString>

#include <chrono>
#include <vector>

#include "Control/HelperReachability.h"
#include "Control/ProcessControlOutcome.h"
#include "Control/ProcessControlSignalKind.h"
#include "Helper/HelperServing.h"
#include "Inspection/CapabilityState.h"
#include "Inspection/FileDescriptorRow.h"
#include "Inspection/NetworkEndpointRow.h"
#include "Inspection/SecurityDetail.h"
#include "Inspection/ThreadInspection.h"
#include "Model/ProcessIdentity.h"

namespace quillmoor::core {

// How long a caller waits for the helper before it takes the answer as a failure.
inline constexpr std::chrono::milliseconds kHelperCallTimeout{5000};

// Implementations are safe to call from several threads at once. Each call blocks its thread for at
// most `timeout` and never throws: a connection failure, a time-out or an unreadable reply is an
// `error` result (a `failed` outcome for signals) with code 0 and a short text.
class HelperElevatedQuerying : public HelperServing {
public:
    // The installed and reachable flags of the last status refresh; readable from any thread.
    virtual HelperReachability reachabilitySnapshot() const = 0;
    HelperElevatedQuerying *elevatedQuerying() final { return this; }

    virtual CapabilityResult<std::vector<FileDescriptorRow>> queryFiles(const ProcessIdentity &identity,
                                                                        std::chrono::milliseconds timeout) = 0;
    virtual CapabilityResult<std::vector<NetworkEndpointRow>> queryNetwork(const ProcessIdentity &identity,
                                                                           std::chrono::milliseconds timeout) = 0;
    virtual CapabilityResult<ThreadInspection> queryThreads(const ProcessIdentity &identity,
                                                            std::chrono::milliseconds timeout) = 0;
    // Not completed by the signing reader: the application does that with its own view of the file.
    virtual CapabilityResult<SecurityDetail> querySecurity(const ProcessIdentity &identity,
                                                           std::chrono::milliseconds timeout) = 0;
    virtual CapabilityResult<QString> queryArguments(const ProcessIdentity &identity,
                                                     std::chrono::milliseconds timeout) = 0;
    // The helper's outcome decoded with ProcessControlCodec.
    virtual ProcessControlOutcome sendProcessSignal(const ProcessIdentity &identity, ProcessControlSignalKind kind,
                                                    std::chrono::milliseconds timeout) = 0;
};

}  // namespace quillmoor::core
