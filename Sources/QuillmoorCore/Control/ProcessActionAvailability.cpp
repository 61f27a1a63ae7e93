/*
 * Finds the menu state that belongs to an action, so that callers can address an item by enum
 * value instead of by field name. The const and the mutable lookup share one switch.
 */
#include "Control/ProcessActionAvailability.h"

namespace quillmoor::core {

ProcessActionItemState &ProcessActionAvailability::state(ProcessContextAction action) {
    // There is no default case, so a compiler that warns about unhandled enumerators points here
    // when an action is added.
    switch (action) {
    case ProcessContextAction::togglePin: return pin;
    case ProcessContextAction::focusSubtree: return focusSubtree;
    case ProcessContextAction::expandSubtree: return expandSubtree;
    case ProcessContextAction::copyPID: return copyPID;
    case ProcessContextAction::copyName: return copyName;
    case ProcessContextAction::copyExecutablePath: return copyExecutablePath;
    case ProcessContextAction::copySigningIdentity: return copySigningIdentity;
    case ProcessContextAction::copySnapshotReference: return copySnapshotReference;
    case ProcessContextAction::revealExecutable: return revealExecutable;
    case ProcessContextAction::goToWindow: return goToWindow;
    case ProcessContextAction::sample: return sample;
    case ProcessContextAction::collapseSubtree: return collapseSubtree;
    case ProcessContextAction::quit: return quit;
    case ProcessContextAction::forceQuit: return forceQuit;
    case ProcessContextAction::suspend: return suspend;
    case ProcessContextAction::resume: return resume;
    }
    // Reached only by a value outside the enumerators, such as one cast from a number; a reference
    // has to be returned even then.
    return pin;
}

const ProcessActionItemState &ProcessActionAvailability::state(ProcessContextAction action) const {
    // Casting const away is sound here because the other overload only picks a field and writes
    // nothing, and the result leaves as const again.
    return const_cast<ProcessActionAvailability *>(this)->state(action);
}

}  // namespace quillmoor::core
