// Sends one of the four control signals to a chosen process identity, in this program's own rights.
// Callable from any thread; the helper runs the same code as root.
#pragma once

#include <functional>

#include "Control/ProcessControlOutcome.h"
#include "Control/ProcessControlSignalKind.h"
#include "Model/ProcessIdentity.h"

namespace quillmoor::core::ProcessControl {

// pid 0, 1 and negative pids are never signalled. A pid whose start time is not the chosen one is
// "process not found": the kernel has handed that pid to someone else.
ProcessControlOutcome perform(ProcessControlSignalKind kind, const ProcessIdentity &identity);
// The same, asking `proceed` once the process is pinned and checked, just before the signal goes out;
// false withdraws it (a failed outcome; nothing is sent).
ProcessControlOutcome performChecked(ProcessControlSignalKind kind, const ProcessIdentity &identity,
                                     const std::function<bool()> &proceed);

}  // namespace quillmoor::core::ProcessControl
