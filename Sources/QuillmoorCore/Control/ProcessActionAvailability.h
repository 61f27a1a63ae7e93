// The menu state of all sixteen actions for one process.
#pragma once

#include "Control/ProcessActionItemState.h"
#include "Control/ProcessContextAction.h"

namespace quillmoor::core {

// A default-built value hides every item, since each state starts neither visible nor enabled;
// only the items to be shown need filling in. A new action needs a field here and a case in
// state().
struct ProcessActionAvailability {
    ProcessActionItemState pin;
    ProcessActionItemState focusSubtree;
    ProcessActionItemState expandSubtree;
    ProcessActionItemState copyPID;
    ProcessActionItemState copyName;
    ProcessActionItemState copyExecutablePath;
    ProcessActionItemState copySigningIdentity;
    ProcessActionItemState copySnapshotReference;
    ProcessActionItemState revealExecutable;
    ProcessActionItemState goToWindow;
    ProcessActionItemState sample;
    ProcessActionItemState collapseSubtree;
    ProcessActionItemState quit;
    ProcessActionItemState forceQuit;
    ProcessActionItemState suspend;
    ProcessActionItemState resume;

    // The reference points into this object and must not outlive it. The mutable overload lets a
    // caller fill in an item by action.
    const ProcessActionItemState &state(ProcessContextAction action) const;
    ProcessActionItemState &state(ProcessContextAction action);
    // A hidden item is never enabled, whatever its flag says.
    bool isEnabled(ProcessContextAction action) const {
        const ProcessActionItemState &item = state(action);
        return item.visible && item.enabled;
    }

    // Tooltips take part in the comparison, so a changed reason alone makes two values differ.
    bool operator==(const ProcessActionAvailability &) const = default;
};

}  // namespace quillmoor::core
