// The process tree as a window places it: the outline host (model, view, cells, header, tracking) inside the
// tree container (placeholder, messages, frozen and browsing marks, held-order pill). The main window and
// the snapshot windows make their trees here and only here.
#pragma once

#include <QWidget>

#include "Helper/HelperServing.h"
#include "Outline/ProcessOutlineHost.h"
#include "Outline/ProcessTreeSession.h"
#include "Outline/ProcessTreeContainerPresentation.h"
#include "Outline/ProcessTreeContainerView.h"
#include "Store/ProcessStore.h"

namespace quillmoor::appkit {

struct ProcessTreeContainer {
    // Owns everything below it: deleting it deletes the outline and its host.
    ProcessTreeContainerView *container = nullptr;
    ProcessOutlineHost *host = nullptr;

    // The store and the session must outlive the container; the container follows both after every update
    // pass of the host, and the rows the user selects go to the session's selectProcess(). `parent` also
    // supplies the design environment (UI-test mode) the container reads.
    static ProcessTreeContainer create(core::ProcessStore &store, ProcessTreeSession &session,
                                       const core::HelperServing &helper, int rowHeight, QWidget *parent = nullptr);

    // The store's values the container shows, and whether the session stopped polling. Whether any row is shown
    // is the outline's own answer when there is one (`shown`): rows held on screen while the pointer is over the
    // tree are rows, whatever the store holds.
    static ProcessTreeContainerState stateOf(const core::ProcessStore &store, const ProcessTreeSession *session = nullptr,
                                             const ProcessTreeModel *shown = nullptr);
};

}  // namespace quillmoor::appkit
