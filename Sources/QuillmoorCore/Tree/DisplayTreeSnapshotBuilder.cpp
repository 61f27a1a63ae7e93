// One linear pass per step: filter, roots, visible children, parents, pre-order.
#include "Tree/DisplayTreeSnapshotBuilder.h"

#include "Tree/SearchFilter.h"
#include "Tree/TreeStructure.h"

namespace quillmoor::core::DisplayTreeSnapshotBuilder {

std::unordered_map<int32_t, ProcessIdentity> identityByPid(const ProcessMap &processes) {
    return TreeStructure::identityByPid(processes);
}

IdentityList preorderTraversal(const IdentityList &roots, const ChildrenOf &childrenOf) {
    IdentityList order;
    IdentitySet visited;
    std::vector<std::pair<const IdentityList *, std::size_t>> stack;
    const auto visit = [&](const ProcessIdentity &identity) {
        if (!visited.insert(identity).second) {
            return;
        }
        order.push_back(identity);
        if (const IdentityList &children = childrenOf(identity); !children.empty()) {
            stack.emplace_back(&children, 0);
        }
    };
    for (const auto &root : roots) {
        visit(root);
        while (!stack.empty()) {
            auto &[list, next] = stack.back();
            if (next == list->size()) {
                stack.pop_back();
                continue;
            }
            const ProcessIdentity &child = (*list)[next++];
            visit(child);
        }
    }
    return order;
}

namespace {

// True when the order holds exactly the rows of the map (it never repeats an identity).
bool everyRowListed(const IdentityList &order, const ProcessMap &processes) {
    if (order.size() != processes.size()) {
        return false;
    }
    for (const auto &identity : order) {
        if (!processes.contains(identity)) {
            return false;
        }
    }
    return true;
}

}  // namespace

DisplayTreeSnapshot build(const Input &in) {
    const ProcessMap &rows = in.processesByIdentity.get();
    DisplayTreeSnapshot snapshot;
    snapshot.revision = in.revision;
    snapshot.version = in.version;

    IdentityList visibleOrder = SearchFilter::filter(in.displayOrder, rows, in.searchQuery);
    const bool focusExists = in.focusedIdentity && rows.contains(*in.focusedIdentity);
    const bool searching = !SearchFilter::trimmed(in.searchQuery).isEmpty();
    // The common case: no search and an order that ranks every row, so every row is visible.
    const bool everyRowVisible = !searching && everyRowListed(visibleOrder, rows);
    IdentitySet visible;
    if (!everyRowVisible) {
        visible.insert(visibleOrder.begin(), visibleOrder.end());
    }
    if (focusExists && searching && !visible.contains(*in.focusedIdentity)) {
        IdentityList withFocus;
        withFocus.reserve(visibleOrder.size() + 1);
        withFocus.push_back(*in.focusedIdentity);
        withFocus.insert(withFocus.end(), visibleOrder.begin(), visibleOrder.end());
        visibleOrder = std::move(withFocus);
        visible.insert(*in.focusedIdentity);
    }

    for (const auto &[parentPid, list] : in.rawChildrenByPid) {
        if (everyRowVisible) {
            if (!list.empty()) {
                snapshot.childrenByParentPid.emplace(parentPid, list);
            }
            continue;
        }
        IdentityList filtered;
        for (const auto &identity : list) {
            if (visible.contains(identity)) {
                filtered.push_back(identity);
            }
        }
        if (!filtered.empty()) {
            snapshot.childrenByParentPid.emplace(parentPid, std::move(filtered));
        }
    }

    // Each shown row hangs under the holder of the pid its children list is keyed by, shown or not.
    const auto byPid = identityByPid(rows);
    for (const auto &[parentPid, list] : snapshot.childrenByParentPid) {
        if (parentPid == 0) {
            continue;
        }
        const auto parent = byPid.find(parentPid);
        if (parent == byPid.end()) {
            continue;
        }
        for (const auto &child : list) {
            snapshot.parentByIdentity.insert_or_assign(child, parent->second);
        }
    }

    if (focusExists) {
        snapshot.roots = {*in.focusedIdentity};
    } else {
        // A shown row is a root unless the children lists hang it under a shown row. Taking the roots from
        // the same lists the children come from reaches every shown row once: a row whose parents loop (cut
        // to no parent when pid 1 is missing) has a shown parent pid, yet no list puts it under that parent.
        for (const auto &identity : visibleOrder) {
            if (!rows.contains(identity)) {
                continue;
            }
            const auto up = snapshot.parentByIdentity.find(identity);
            const bool underShownRow =
                up != snapshot.parentByIdentity.end() && (everyRowVisible || visible.contains(*up->second));
            if (!underShownRow) {
                snapshot.roots.push_back(identity);
            }
        }
    }
    for (const auto &root : snapshot.roots) {
        snapshot.parentByIdentity.try_emplace(root, std::nullopt);
    }

    snapshot.visiblePreorder = preorderTraversal(
        snapshot.roots, [&snapshot](const ProcessIdentity &identity) -> const IdentityList & { return snapshot.children(identity); });
    snapshot.summariesByIdentity = in.processesByIdentity;  // shared
    snapshot.rowStatesByIdentity = in.rowStates;
    snapshot.context = {in.searchQuery,        in.focusedIdentity, in.isFrozen, in.isBrowsingSavedSnapshot,
                        in.sortMode, in.sortDirection};
    return snapshot;
}

}  // namespace quillmoor::core::DisplayTreeSnapshotBuilder
