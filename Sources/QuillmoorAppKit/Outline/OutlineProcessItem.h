// One row object per process identity, kept across polls so that the view's rows, selection and expansion
// survive patches. Its place in the tree (parent, row, loaded children) belongs to the model.
#pragma once

#include <vector>

#include <optional>

#include "Model/ProcessSummary.h"
#include "Outline/ProcessCellContent.h"

namespace quillmoor::appkit {

struct OutlineProcessItem {
    OutlineProcessItem(const core::ProcessIdentity &processIdentity, core::ProcessSummary rowSummary)
        : identity(processIdentity), summary(std::move(rowSummary)) {}

    const core::ProcessIdentity identity;
    core::ProcessSummary summary;
    // The name cell as the visible refresh last handed it out, without the sparkline (which has its own pace).
    std::optional<NameCellContent> shownNameCell;

    // Tree links, maintained by ProcessTreeModel only.
    OutlineProcessItem *parent = nullptr;  // null: a root (when attached)
    int row = -1;                          // position among its parent's loaded children
    bool attached = false;                 // shown as a row of the model
    bool childrenLoaded = false;           // its children are rows of the model (it is expanded)
    bool shownExpandable = false;          // whether the views were last told that it has children
    std::vector<OutlineProcessItem *> children;
};

}  // namespace quillmoor::appkit
