// Which row each children list belongs to.
#include "Tree/ListedChildren.h"

#include "Tree/TreeStructure.h"

namespace quillmoor::core {
namespace {

// The row's pid list when it is not the roots' list and not empty.
const IdentityList *listUnderPid(const ProcessIdentity &row, const ChildrenByPid &children) {
    if (row.pid == 0) return nullptr;
    const auto it = children.find(row.pid);
    return it == children.end() || it->second.empty() ? nullptr : &it->second;
}

}  // namespace

ListedChildren::ListedChildren(const ChildrenByPid &children, const ProcessMap &rows, const HolderByPid *holders)
    : children_(children), rows_(rows), holders_(holders) {}

bool ListedChildren::holdsItsPidsList(const ProcessIdentity &row) const {
    if (!holders_) holders_ = &built_.emplace(TreeStructure::identityByPid(rows_));
    const auto holder = holders_->find(row.pid);
    return holder == holders_->end() || holder->second == row;
}

const IdentityList &ListedChildren::listedUnder(const ProcessIdentity &row, const ChildrenByPid &children,
                                                const ProcessMap &rows) {
    const IdentityList *list = listUnderPid(row, children);
    if (!list || !rows.contains(row)) return kNone;
    // A newer row with the pid holds the list.
    for (const auto &entry : rows) {
        if (entry.first.pid == row.pid && entry.first.startTimeUnixMs > row.startTimeUnixMs) return kNone;
    }
    return *list;
}

}  // namespace quillmoor::core
