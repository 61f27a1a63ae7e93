// Which process actions a menu shows and enables for one process, and why a disabled one is disabled.
// Evaluated on the GUI thread when a menu is built or validated: it reads what the file worker last found
// about the executable, never the file or the package database itself.
#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

#include "Control/ProcessActionAvailability.h"
#include "Control/ProcessActionContext.h"
#include "Model/ProcessSummary.h"

namespace quillmoor::core {
class SigningIdentityCache;
}

namespace quillmoor::core::ProcessTreeActionPolicy {

// What the policy reads of the system; tests replace it.
struct Environment {
    uint32_t effectiveUID = 0;
    std::function<bool(const ProcessSummary &)> revealable;
    // The identity a row's copy gives: of the file its process runs in a live tree, of the file at its path
    // (as this program sees it) in a browsed snapshot, whose rows are no running processes.
    std::function<std::optional<QString>(const ProcessSummary &, const ProcessActionContext &)> signingIdentity;
    // Whether the two answers above are still to come for the row's executable (asked, not answered yet).
    std::function<bool(const ProcessSummary &)> executableFactsPending;

    // The running program's uid and the shared signing cache (for the reveal check too).
    static Environment current();
    // The running program's uid and `cache`, which must outlive the environment.
    static Environment over(SigningIdentityCache &cache);
};

// Sixteen disabled items with the no-selection reason, in the language current at first use.
const ProcessActionAvailability &noSelection();

ProcessActionAvailability availability(const ProcessSummary &summary, const ProcessActionContext &context,
                                       const Environment &environment = Environment::current());

// Threads of the kernel itself, as the kernel marks them (not by their parent: inside a pid namespace
// pid 2 is an ordinary process).
bool isKernelThread(const ProcessSummary &summary);

}  // namespace quillmoor::core::ProcessTreeActionPolicy
