// Pins, subtree focus and expansion over the rows shown, and what the display tree makes visible.
// Identities from the interface are resolved against the current rows: the identity itself, else the
// newest row with its pid.
#include "Store/ProcessStore.h"
#include "Store/ProcessStoreScopes.h"

#include <algorithm>

#include "Store/PidIndex.h"
#include "Tree/SearchFilter.h"

namespace quillmoor::core {

// Works on a copy of the pinned set: erase returns 0 when the identity was not pinned, and only
// then is it inserted. The whole set then goes through setPinnedIdentities, as in restorePinned.
void ProcessStore::togglePin(const ProcessIdentity &identity) {
    const Batch batch(*this);
    IdentitySet pins = tree_.pinned();
    if (!pins.erase(identity)) pins.insert(identity);
    setPinnedIdentities(pins);
}

std::vector<PinnedProcessRef> ProcessStore::pinnedRefs() const { return tree_.pinnedRefs(); }

// The set is built from the refs alone, so current pins missing from them are not carried over,
// and duplicate refs collapse into one.
void ProcessStore::restorePinned(const std::vector<PinnedProcessRef> &refs) {
    const Batch batch(*this);
    IdentitySet pins;
    for (const auto &ref : refs) pins.insert(ref.identity());
    setPinnedIdentities(pins);
}

void ProcessStore::enterSubtreeFocus(const ProcessIdentity &identity) {
    const auto resolved = TreePresentation::resolve(identity, processesByIdentity());
    // Compared after resolving, so an outdated identity whose pid now leads to the focused row
    // changes nothing either.
    if (!resolved || resolved == tree_.focused()) return;
    const Batch batch(*this);
    noteEffects(tree_.enterFocus(*resolved, shown()));
}

void ProcessStore::popSubtreeFocus() {
    if (!tree_.focused()) return;
    const Batch batch(*this);
    noteEffects(tree_.popFocus(shown()));
}

void ProcessStore::clearSubtreeFocus() {
    if (!tree_.focused()) return;
    const Batch batch(*this);
    noteEffects(tree_.clearFocus(shown()));
}

// Empty both without a focus and when the focused identity has no row among those currently shown.
std::optional<QString> ProcessStore::focusedProcessName() const {
    if (!tree_.focused()) return std::nullopt;
    const ProcessMap &rows = processesByIdentity();
    const auto it = rows.find(*tree_.focused());
    return it == rows.end() ? std::nullopt : std::optional<QString>(it->second.name);
}

bool ProcessStore::consumePendingFocusPopScrollIntoView() { return tree_.consumePendingFocusPopScrollIntoView(); }

void ProcessStore::expandSubtree(const ProcessIdentity &root) {
    const auto resolved = TreePresentation::resolve(root, processesByIdentity());
    if (!resolved) return;
    const Batch batch(*this);
    // During a search the request is queued and the stored expansion is left alone here; true asks
    // to expand, false to collapse.
    if (holdSearchSubtreeRequest({*resolved, true})) return;
    if (tree_.expandSubtree(root, shown())) note(Change::expansion);
}

void ProcessStore::collapseSubtree(const ProcessIdentity &root) {
    const auto resolved = TreePresentation::resolve(root, processesByIdentity());
    if (!resolved) return;
    const Batch batch(*this);
    if (holdSearchSubtreeRequest({*resolved, false})) return;
    if (tree_.collapseSubtree(root, shown())) note(Change::expansion);
}

bool ProcessStore::holdSearchSubtreeRequest(const SearchSubtreeRequest &request) {
    // A query of nothing but whitespace counts as no search, so the caller goes on to change the
    // tree directly.
    if (SearchFilter::trimmed(tree_.searchQuery()).isEmpty()) return false;
    // Appended in order, so expanding and then collapsing the same root leaves two requests, the
    // collapse last.
    searchSubtreeRequests_.push_back(request);
    note(Change::expansion);
    return true;
}

bool ProcessStore::isSubtreeFullyExpanded(const ProcessIdentity &root) const {
    return tree_.isSubtreeFullyExpanded(root, shown());
}

IdentityList ProcessStore::visibleIdentities() const {
    // Must come before current() is dereferenced, so that the list read belongs to an ensured
    // display snapshot.
    ensureDisplaySnapshot();
    return tree_.current()->visiblePreorder;
}

bool ProcessStore::isIdentityVisibleInTree(const ProcessIdentity &identity) const {
    ensureDisplaySnapshot();
    const IdentityList &visible = tree_.current()->visiblePreorder;
    // A linear scan over the visible rows; calling this for each row costs quadratic time.
    return std::find(visible.begin(), visible.end(), identity) != visible.end();
}

std::optional<ProcessIdentity> ProcessStore::visibleParentIdentity(const ProcessIdentity &identity) const {
    const auto parentPid = TreePresentation::listedParentPid(identity, childrenByParent());
    // A listed parent pid of 0 gives no parent, while 1 is still looked up.
    if (!parentPid || *parentPid < 1) return std::nullopt;
    const auto parent = PidIndex::newestIn(processesByIdentity(), *parentPid);
    // A parent that is hidden gives nothing; the search does not climb on to a visible
    // grandparent.
    if (!parent || !isIdentityVisibleInTree(*parent)) return std::nullopt;
    return parent;
}

}  // namespace quillmoor::core
