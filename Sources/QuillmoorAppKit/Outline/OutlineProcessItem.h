// One row object per process identity, kept across polls so that the view's rows, selection and expansion
// survive patches. Its place in the tree (parent, row, loaded children) belongs to the model.
#pragma once

#include <memory>
#include <vector>

#include "Model/ProcessSummary.h"
#include "Outline/Cells/ProcessCellContent.h"

namespace quillmoor::appkit {

struct OutlineProcessItem {
    OutlineProcessItem(const core::ProcessIdentity &processIdentity, core::ProcessStatus status)
        : identity(processIdentity), shownStatus(status) {}

    const core::ProcessIdentity identity;
    // The row's values are read from the store's rows while the process is listed there; only an item that
    // stays a row after its process ended keeps its own copy of the last ones.
    std::unique_ptr<const core::ProcessSummary> endedSummary;
    // The state the visible refresh last handed out.
    core::ProcessStatus shownStatus;
    // The name cell as the visible refresh last handed it out, without the sparkline (which has its own pace).
    // Held apart: only the rows that were ever on screen have one.
    std::unique_ptr<NameCellContent> shownNameCell;

    // Tree links, maintained by ProcessTreeModel only.
    OutlineProcessItem *parent = nullptr;  // null: a root (when attached)
    int row = -1;                          // position among its parent's loaded children
    bool attached = false;                 // shown as a row of the model
    bool childrenLoaded = false;           // its children are rows of the model (it is expanded)
    bool shownExpandable = false;          // whether the views were last told that it has children
    std::vector<OutlineProcessItem *> children;
};

}  // namespace quillmoor::appkit
