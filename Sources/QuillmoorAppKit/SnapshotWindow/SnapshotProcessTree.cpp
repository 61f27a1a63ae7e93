#include "SnapshotWindow/SnapshotProcessTree.h"

#include "Outline/ProcessTreeContainer.h"

namespace quillmoor::appkit {

QWidget *makeSnapshotProcessTree(core::ProcessStore &store, ProcessTreeSession &session,
                                 const core::HelperServing &helper, int rowHeight, QWidget *parent) {
    return ProcessTreeContainer::create(store, session, helper, rowHeight, parent).container;
}

}  // namespace quillmoor::appkit
