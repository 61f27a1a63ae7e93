/*
 * Sends a control signal from this process where its rights allow, and otherwise through the
 * elevated sender. performBlocking makes that choice and waits for the answer; perform runs it on
 * a thread pool and delivers the result through a future. elevationHint foretells the route
 * without sending anything, so its ownership and capability test must stay the same as the one in
 * performBlocking.
 */
#include "Control/ProcessControlService.h"

#include <QPromise>
#include <QThreadPool>

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "Control/ProcessControl.h"

namespace quillmoor::core::ProcessControlService {
namespace {

// Header pid 0 asks for the capabilities of the calling thread. A failed call counts as not having
// the capability.
bool hasEffectiveCapKill() {
    __user_cap_header_struct header{};
    header.version = _LINUX_CAPABILITY_VERSION_3;
    header.pid = 0;
    // Version 3 sets are 64 bits wide and split over two structs; the kernel fills both, so a
    // single struct would be overrun.
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    if (::syscall(SYS_capget, &header, data) != 0) {
        return false;
    }
    // CAP_KILL is number 5, so the macros pick element 0 and mask 0x20.
    return (data[CAP_TO_INDEX(CAP_KILL)].effective & CAP_TO_MASK(CAP_KILL)) != 0;
}

}  // namespace

Environment Environment::current() {
    return {static_cast<uint32_t>(::geteuid()), hasEffectiveCapKill(), &ProcessControl::perform};
}

ProcessControlServiceResult performBlocking(ProcessControlSignalKind kind, const ProcessSummary &summary,
                                            const HelperReachability &helper, const Sender &elevated,
                                            const Environment &environment) {
    if (summary.identity.pid < 2) {
        return ProcessControlServiceResult::failed(ProcessControlOutcome::invalidTarget());
    }
    if (environment.effectiveUID == summary.uid || environment.canSignalAnyProcess) {
        const ProcessControlOutcome local = environment.localSender(kind, summary.identity);
        if (local.isSuccess()) {
            return ProcessControlServiceResult::success();
        }
        // Only a refusal for lack of rights goes on to the helper; any other failure, such as
        // process not found, is final.
        if (local.kind() != ProcessControlOutcome::Kind::permissionDenied) {
            return ProcessControlServiceResult::failed(local);
        }
    }
    if (!helper.isReachable || !elevated) {
        return ProcessControlServiceResult::helperRequired();
    }
    // The helper's answer is final, even when it is a refusal.
    const ProcessControlOutcome outcome = elevated(kind, summary.identity);
    return outcome.isSuccess() ? ProcessControlServiceResult::success() : ProcessControlServiceResult::failed(outcome);
}

// The task holds its own copies of the arguments, so the caller's may go away at once. The
// elevated sender is called on a pool thread.
QFuture<ProcessControlServiceResult> perform(ProcessControlSignalKind kind, const ProcessSummary &summary,
                                             const HelperReachability &helper, Sender elevated, QThreadPool *pool) {
    // A QPromise cannot be copied. Holding it by shared pointer keeps the lambda copyable and the
    // promise alive until the task ends.
    auto promise = std::make_shared<QPromise<ProcessControlServiceResult>>();
    QFuture<ProcessControlServiceResult> future = promise->future();
    // Started before queueing, so the future already counts as started while the task waits for a
    // thread.
    promise->start();
    (pool != nullptr ? pool : QThreadPool::globalInstance())
        ->start([promise, kind, summary, helper, elevated = std::move(elevated)] {
            promise->addResult(performBlocking(kind, summary, helper, elevated));
            promise->finish();
        });
    return future;
}

ProcessControlElevationHint elevationHint(const ProcessSummary &summary, const HelperReachability &helper,
                                          uint32_t currentUID, bool canSignalAnyProcess) {
    if (summary.uid == currentUID || canSignalAnyProcess) {
        return ProcessControlElevationHint::localExpected;
    }
    return helper.isReachable ? ProcessControlElevationHint::willUseHelper
                              : ProcessControlElevationHint::helperRequiredFirst;
}

}  // namespace quillmoor::core::ProcessControlService
