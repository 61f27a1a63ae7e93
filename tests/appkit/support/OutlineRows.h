// What a tree view shows and what a display tree should show, both walked without recursion, so that trees
// thousands of levels deep can be read.
#pragma once

#include <QAbstractItemModel>
#include <QTreeView>

#include <optional>
#include <utility>
#include <vector>

#include "Outline/Cells/ProcessTreeRoles.h"
#include "Tree/DisplayTreeSnapshot.h"

namespace quillmoor::appkit::testing {

// The rows a tree view shows: pre-order, entering expanded rows only.
inline std::vector<core::ProcessIdentity> shownRows(const QTreeView &view, int identityRole) {
    std::vector<core::ProcessIdentity> rows;
    const QAbstractItemModel *model = view.model();
    std::vector<std::pair<QModelIndex, int>> stack{{QModelIndex(), 0}};  // a parent and its next row
    while (!stack.empty()) {
        auto &[parent, row] = stack.back();
        if (row >= model->rowCount(parent)) {
            stack.pop_back();
            continue;
        }
        const QModelIndex index = model->index(row++, 0, parent);
        rows.push_back(index.data(identityRole).value<core::ProcessIdentity>());
        if (view.isExpanded(index)) stack.emplace_back(index, 0);
    }
    return rows;
}

// The rows a display tree shows with the given rows expanded.
inline std::vector<core::ProcessIdentity> expectedRows(const core::DisplayTreeSnapshot &tree,
                                                       const core::IdentitySet &expanded) {
    std::vector<core::ProcessIdentity> rows;
    core::IdentitySet seen;
    std::vector<std::pair<const core::IdentityList *, size_t>> stack{{&tree.roots, 0}};
    while (!stack.empty()) {
        auto &[children, next] = stack.back();
        if (next >= children->size()) {
            stack.pop_back();
            continue;
        }
        const core::ProcessIdentity child = (*children)[next++];
        if (!seen.insert(child).second) continue;
        rows.push_back(child);
        if (expanded.contains(child)) stack.emplace_back(&tree.children(std::optional(child)), 0);
    }
    return rows;
}

}  // namespace quillmoor::appkit::testing
