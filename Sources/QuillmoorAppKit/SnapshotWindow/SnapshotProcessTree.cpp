#include "SnapshotWindow/SnapshotProcessTree.h"

#include "Outline/ProcessHeaderView.h"
#include "Outline/ProcessOutlineView.h"
#include "Outline/ProcessTreeContainer.h"

namespace quillmoor::appkit {

QWidget *makeSnapshotProcessTree(core::ProcessStore &store, ProcessTreeSession &session,
                                 const core::HelperServing &helper, int rowHeight, QWidget *parent) {
    const ProcessTreeContainer tree = ProcessTreeContainer::create(store, session, helper, rowHeight, parent);
    // The window's tree grows only with the window: names give way before a figure column leaves the view.
    tree.host->view()->processHeader()->setNameGivesWayBeforeScrolling(true);
    return tree.container;
}

}  // namespace quillmoor::appkit
