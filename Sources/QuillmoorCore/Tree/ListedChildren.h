// The rows listed under a row, as the outline lists them, for the walks that follow the tree (subtree sums,
// subtree identities, expansion).
#pragma once

#include <optional>

#include "Tree/TreeTypes.h"

namespace quillmoor::core {

// A children list is keyed by a pid and belongs to the newest row holding that pid, the row the outline lists
// the children under; the list of pid 0 holds the roots and belongs to no row. Asked through here, a row is
// listed under one row at most, however many rows share a pid or carry pid 0 (only documents, and a frozen tree
// beside a reused pid, have such rows). Who holds a pid is worked out on the first question about a row with
// children, unless the caller has them.
class ListedChildren {
public:
    // `holders`, when the caller has them, name the newest row of at least each pid that several rows of `rows`
    // hold (as TreeStructure::buildUnsortedChildren reports them); a pid they do not name has one row. Everything
    // given must outlive this.
    ListedChildren(const ChildrenByPid &children, const ProcessMap &rows, const HolderByPid *holders = nullptr);

    // Empty for a row that holds no list. Asked of every row of a poll, so the common answers are inline.
    const IdentityList &of(const ProcessIdentity &row) const {
        const auto list = row.pid == 0 ? children_.end() : children_.find(row.pid);
        if (list == children_.end() || list->second.empty()) return kNone;
        if (holders_ && holders_->empty()) return list->second;  // a poll's rows: every pid has one row
        return holdsItsPidsList(row) ? list->second : kNone;
    }

    // The same for one question, without working out every holder; empty for a row not in `rows`.
    static const IdentityList &listedUnder(const ProcessIdentity &row, const ChildrenByPid &children,
                                           const ProcessMap &rows);

private:
    static inline const IdentityList kNone{};
    bool holdsItsPidsList(const ProcessIdentity &row) const;

    const ChildrenByPid &children_;
    const ProcessMap &rows_;
    mutable const HolderByPid *holders_;
    mutable std::optional<HolderByPid> built_;
};

}  // namespace quillmoor::core
