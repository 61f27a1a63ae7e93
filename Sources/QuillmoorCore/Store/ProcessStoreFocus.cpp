// Pins, subtree focus with its stack of outer roots, expansion, and what the display tree makes visible.
// Identities from the interface are resolved against the current rows: the identity itself, else the
// newest row with its pid.
#include "Store/ProcessStore.h"
#include "Store/ProcessStoreScopes.h"

#include <algorithm>

#include "Store/PidIndex.h"

namespace quillmoor::core {

void ProcessStore::togglePin(const ProcessIdentity &identity) {
    const Batch batch(*this);
    IdentitySet pins = tree_.pinned;
    if (!pins.erase(identity)) pins.insert(identity);
    setPinnedIdentities(pins);
}

std::vector<PinnedProcessRef> ProcessStore::pinnedRefs() const {
    std::vector<PinnedProcessRef> refs;
    refs.reserve(tree_.pinned.size());
    for (const auto &identity : tree_.pinned) refs.push_back({identity.pid, identity.startTimeUnixMs});
    return refs;
}

void ProcessStore::restorePinned(const std::vector<PinnedProcessRef> &refs) {
    const Batch batch(*this);
    IdentitySet pins;
    for (const auto &ref : refs) pins.insert(ref.identity());
    setPinnedIdentities(pins);
}

std::optional<ProcessIdentity> ProcessStore::resolveIdentity(const ProcessIdentity &identity) const {
    const ProcessMap &rows = processesByIdentity();
    if (rows.contains(identity)) return identity;
    return PidIndex::newestIn(rows, identity.pid);
}

void ProcessStore::enterSubtreeFocus(const ProcessIdentity &identity) {
    const auto resolved = resolveIdentity(identity);
    if (!resolved || resolved == tree_.focused) return;
    const Batch batch(*this);
    bool nested = false;
    if (tree_.focused) {
        const auto subtree = subtreeIdentities(*tree_.focused, childrenByParent(), processesByIdentity());
        nested = subtree && subtree->contains(*resolved);
    }
    if (nested) {
        tree_.focusStack.push_back(*tree_.focused);
    } else {
        tree_.focusStack.clear();
    }
    note(Change::focus);
    setFocusedIdentity(resolved);
    ensureSubtreeExpandedForDisplay(*resolved);
    assignNoted(tree_.reloadAnimation, TreeReloadAnimation::none, Change::displayTree);
}

void ProcessStore::popSubtreeFocus() {
    if (!tree_.focused) return;
    const Batch batch(*this);
    const ProcessIdentity current = *tree_.focused;
    if (tree_.focusStack.empty()) {
        leaveFocus(current);
        return;
    }
    const ProcessIdentity outer = tree_.focusStack.back();
    tree_.focusStack.pop_back();
    note(Change::focus);
    const auto resolved = resolveIdentity(outer);
    if (!resolved) {
        leaveFocus(current);
        return;
    }
    setFocusedIdentity(resolved);
    setSelectedIdentity(resolved);
    ensureSubtreeExpandedForDisplay(*resolved);
    assignNoted(tree_.pendingFocusPopScrollIntoView, true, Change::focus);
    assignNoted(tree_.reloadAnimation, TreeReloadAnimation::none, Change::displayTree);
}

void ProcessStore::clearSubtreeFocus() {
    if (!tree_.focused) return;
    const Batch batch(*this);
    leaveFocus(*tree_.focused);
}

void ProcessStore::leaveFocus(const ProcessIdentity &root) {
    const auto target = resolveIdentity(root);
    expandAncestors(root);
    setFocusedIdentity(std::nullopt);
    if (!tree_.focusStack.empty()) {
        tree_.focusStack.clear();
        note(Change::focus);
    }
    if (target) setSelectedIdentity(target);
    assignNoted(tree_.pendingFocusPopScrollIntoView, true, Change::focus);
    assignNoted(tree_.reloadAnimation, TreeReloadAnimation::userSort, Change::displayTree);
}

std::optional<QString> ProcessStore::focusedProcessName() const {
    if (!tree_.focused) return std::nullopt;
    const ProcessMap &rows = processesByIdentity();
    const auto it = rows.find(*tree_.focused);
    return it == rows.end() ? std::nullopt : std::optional<QString>(it->second.name);
}

bool ProcessStore::consumePendingFocusPopScrollIntoView() { return tree_.consumePendingFocusPopScrollIntoView(); }

void ProcessStore::ensureSubtreeExpandedForDisplay(const ProcessIdentity &root) {
    if (!processesByIdentity().contains(root)) return;
    const auto children = childrenByParent().find(root.pid);
    if (children == childrenByParent().end() || children->second.empty()) return;
    insertExpanded(root);
}

void ProcessStore::expandAncestors(const ProcessIdentity &identity) {
    IdentitySet expanded = tree_.expanded;
    IdentitySet visited{identity};
    ProcessIdentity current = identity;
    while (true) {
        const auto parentPid = listedParentPid(current);
        if (!parentPid || *parentPid < 1) break;
        const auto parent = PidIndex::newestIn(processesByIdentity(), *parentPid);
        if (!parent || !visited.insert(*parent).second) break;
        expanded.insert(*parent);
        current = *parent;
    }
    setExpandedIdentities(expanded);
}

namespace {

bool hasChildren(const ChildrenByPid &children, const ProcessIdentity &identity) {
    const auto it = children.find(identity.pid);
    return it != children.end() && !it->second.empty();
}

}  // namespace

std::optional<IdentitySet> ProcessStore::resolvedSubtree(const ProcessIdentity &root) const {
    const auto resolved = resolveIdentity(root);
    if (!resolved) return std::nullopt;
    return subtreeIdentities(*resolved, childrenByParent(), processesByIdentity());
}

void ProcessStore::expandSubtree(const ProcessIdentity &root) {
    const auto subtree = resolvedSubtree(root);
    if (!subtree) return;
    const Batch batch(*this);
    IdentitySet expanded = tree_.expanded;
    for (const auto &identity : *subtree) {
        if (processesByIdentity().contains(identity) && hasChildren(childrenByParent(), identity)) {
            expanded.insert(identity);
        }
    }
    setExpandedIdentities(expanded);
}

void ProcessStore::collapseSubtree(const ProcessIdentity &root) {
    const auto subtree = resolvedSubtree(root);
    if (!subtree) return;
    const Batch batch(*this);
    IdentitySet expanded = tree_.expanded;
    for (const auto &identity : *subtree) expanded.erase(identity);
    setExpandedIdentities(expanded);
}

bool ProcessStore::isSubtreeFullyExpanded(const ProcessIdentity &root) const {
    return tree_.isSubtreeFullyExpanded(root, processesByIdentity(), childrenByParent());
}

IdentityList ProcessStore::visibleIdentities() const {
    ensureDisplaySnapshot();
    return tree_.current->visiblePreorder;
}

bool ProcessStore::isIdentityVisibleInTree(const ProcessIdentity &identity) const {
    ensureDisplaySnapshot();
    const IdentityList &visible = tree_.current->visiblePreorder;
    return std::find(visible.begin(), visible.end(), identity) != visible.end();
}

std::optional<ProcessIdentity> ProcessStore::visibleParentIdentity(const ProcessIdentity &identity) const {
    const auto parentPid = listedParentPid(identity);
    if (!parentPid || *parentPid < 1) return std::nullopt;
    const auto parent = PidIndex::newestIn(processesByIdentity(), *parentPid);
    if (!parent || !isIdentityVisibleInTree(*parent)) return std::nullopt;
    return parent;
}

}  // namespace quillmoor::core
