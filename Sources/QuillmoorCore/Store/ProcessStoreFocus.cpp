// Pins, subtree focus with its stack of outer roots, expansion, and what the display tree makes visible.
// Identities from the interface are resolved against the current rows: the identity itself, else the
// newest row with its pid.
#include "Store/ProcessStore.h"

#include <algorithm>

#include "Store/PidIndex.h"

namespace quillmoor::core {

void ProcessStore::togglePin(const ProcessIdentity &identity) {
    const Batch batch(*this);
    IdentitySet pins = pinnedIdentities_;
    if (!pins.erase(identity)) pins.insert(identity);
    setPinnedIdentities(pins);
}

std::vector<PinnedProcessRef> ProcessStore::pinnedRefs() const {
    std::vector<PinnedProcessRef> refs;
    refs.reserve(pinnedIdentities_.size());
    for (const auto &identity : pinnedIdentities_) refs.push_back({identity.pid, identity.startTimeUnixMs});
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
    if (!resolved || resolved == focusedIdentity_) return;
    const Batch batch(*this);
    bool nested = false;
    if (focusedIdentity_) {
        const auto subtree = subtreeIdentities(*focusedIdentity_, childrenByParent(), processesByIdentity());
        nested = subtree && subtree->contains(*resolved);
    }
    if (nested) {
        subtreeFocusStack_.push_back(*focusedIdentity_);
    } else {
        subtreeFocusStack_.clear();
    }
    note(Change::focus);
    setFocusedIdentity(resolved);
    ensureSubtreeExpandedForDisplay(*resolved);
    assignNoted(treeReloadAnimation_, TreeReloadAnimation::none, Change::displayTree);
}

void ProcessStore::popSubtreeFocus() {
    if (!focusedIdentity_) return;
    const Batch batch(*this);
    const ProcessIdentity current = *focusedIdentity_;
    if (subtreeFocusStack_.empty()) {
        leaveFocus(current);
        return;
    }
    const ProcessIdentity outer = subtreeFocusStack_.back();
    subtreeFocusStack_.pop_back();
    note(Change::focus);
    const auto resolved = resolveIdentity(outer);
    if (!resolved) {
        leaveFocus(current);
        return;
    }
    setFocusedIdentity(resolved);
    setSelectedIdentity(resolved);
    ensureSubtreeExpandedForDisplay(*resolved);
    assignNoted(pendingFocusPopScrollIntoView_, true, Change::focus);
    assignNoted(treeReloadAnimation_, TreeReloadAnimation::none, Change::displayTree);
}

void ProcessStore::clearSubtreeFocus() {
    if (!focusedIdentity_) return;
    const Batch batch(*this);
    leaveFocus(*focusedIdentity_);
}

void ProcessStore::leaveFocus(const ProcessIdentity &root) {
    const auto target = resolveIdentity(root);
    expandAncestors(root);
    setFocusedIdentity(std::nullopt);
    if (!subtreeFocusStack_.empty()) {
        subtreeFocusStack_.clear();
        note(Change::focus);
    }
    if (target) setSelectedIdentity(target);
    assignNoted(pendingFocusPopScrollIntoView_, true, Change::focus);
    assignNoted(treeReloadAnimation_, TreeReloadAnimation::userSort, Change::displayTree);
}

std::optional<QString> ProcessStore::focusedProcessName() const {
    if (!focusedIdentity_) return std::nullopt;
    const ProcessMap &rows = processesByIdentity();
    const auto it = rows.find(*focusedIdentity_);
    return it == rows.end() ? std::nullopt : std::optional<QString>(it->second.name);
}

bool ProcessStore::consumePendingFocusPopScrollIntoView() {
    const bool pending = pendingFocusPopScrollIntoView_;
    pendingFocusPopScrollIntoView_ = false;
    return pending;
}

void ProcessStore::ensureSubtreeExpandedForDisplay(const ProcessIdentity &root) {
    if (!processesByIdentity().contains(root)) return;
    const auto children = childrenByParent().find(root.pid);
    if (children == childrenByParent().end() || children->second.empty()) return;
    insertExpanded(root);
}

void ProcessStore::expandAncestors(const ProcessIdentity &identity) {
    IdentitySet expanded = expandedIdentities_;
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
    IdentitySet expanded = expandedIdentities_;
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
    IdentitySet expanded = expandedIdentities_;
    for (const auto &identity : *subtree) expanded.erase(identity);
    setExpandedIdentities(expanded);
}

bool ProcessStore::isSubtreeFullyExpanded(const ProcessIdentity &root) const {
    const ProcessMap &rows = processesByIdentity();
    if (!rows.contains(root)) return false;
    // Walks the subtree only until the first collapsed row with children: spawn reveals ask this of
    // ancestors up to init for every new process.
    const ChildrenByPid &children = childrenByParent();
    IdentitySet seen{root};
    IdentityList stack{root};
    while (!stack.empty()) {
        const ProcessIdentity current = stack.back();
        stack.pop_back();
        if (!rows.contains(current)) continue;
        const auto kids = children.find(current.pid);
        if (kids == children.end() || kids->second.empty()) continue;
        if (!expandedIdentities_.contains(current)) return false;
        for (const auto &child : kids->second) {
            if (seen.insert(child).second) stack.push_back(child);
        }
    }
    return true;
}

IdentityList ProcessStore::visibleIdentities() const {
    ensureDisplaySnapshot();
    return currentDisplayTreeSnapshot_->visiblePreorder;
}

bool ProcessStore::isIdentityVisibleInTree(const ProcessIdentity &identity) const {
    ensureDisplaySnapshot();
    const IdentityList &visible = currentDisplayTreeSnapshot_->visiblePreorder;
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
