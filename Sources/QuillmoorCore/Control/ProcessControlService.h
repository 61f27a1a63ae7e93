// Carries out a control action for the interface: locally when this program may signal the process,
// else (or after the system refused) through the privileged helper, and says what came of it.
#pragma once

#include <QFuture>

#include <cstdint>
#include <functional>

#include "Control/HelperReachability.h"
#include "Control/ProcessControlOutcome.h"
#include "Control/ProcessControlSignalKind.h"
#include "Model/ProcessSummary.h"

class QThreadPool;

namespace quillmoor::core {

class ProcessControlServiceResult {
public:
    enum class Kind : uint8_t { success, helperRequired, failed };

    static ProcessControlServiceResult success() { return {Kind::success, ProcessControlOutcome::success()}; }
    // The process needs the helper and it does not answer; nothing was sent.
    static ProcessControlServiceResult helperRequired() { return {Kind::helperRequired, ProcessControlOutcome::success()}; }
    // A signal was attempted and did not succeed; `outcome` is never success.
    static ProcessControlServiceResult failed(ProcessControlOutcome outcome) { return {Kind::failed, std::move(outcome)}; }

    Kind kind() const { return kind_; }
    const ProcessControlOutcome &outcome() const { return outcome_; }
    bool operator==(const ProcessControlServiceResult &) const = default;

private:
    ProcessControlServiceResult(Kind kind, ProcessControlOutcome outcome) : kind_(kind), outcome_(std::move(outcome)) {}
    Kind kind_;
    ProcessControlOutcome outcome_;
};

// Tells the confirmation dialog beforehand whether the helper will be involved.
enum class ProcessControlElevationHint : uint8_t { localExpected, willUseHelper, helperRequiredFirst };

namespace ProcessControlService {

// Blocking; called on a worker thread with the identity the user chose.
using Sender = std::function<ProcessControlOutcome(ProcessControlSignalKind, const ProcessIdentity &)>;

// Who this program is: its effective uid, whether it may signal anyone's processes (root or CAP_KILL)
// and how it sends a signal itself. Tests replace all three.
struct Environment {
    uint32_t effectiveUID = 0;
    bool canSignalAnyProcess = false;
    Sender localSender;

    static Environment current();
};

// The decision itself, on the calling thread: local first when it may work, the helper when the
// process is another user's or the system refused, `helperRequired` when the helper does not answer.
ProcessControlServiceResult performBlocking(ProcessControlSignalKind kind, const ProcessSummary &summary,
                                            const HelperReachability &helper, const Sender &elevatedSender,
                                            const Environment &environment = Environment::current());

// The same on `pool` (the global pool when none), so the caller's thread never waits.
QFuture<ProcessControlServiceResult> perform(ProcessControlSignalKind kind, const ProcessSummary &summary,
                                             const HelperReachability &helper, Sender elevatedSender,
                                             QThreadPool *pool = nullptr);

ProcessControlElevationHint elevationHint(const ProcessSummary &summary, const HelperReachability &helper,
                                          uint32_t currentUID, bool canSignalAnyProcess = false);

}  // namespace ProcessControlService
}  // namespace quillmoor::core
