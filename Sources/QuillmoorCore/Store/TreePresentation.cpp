// The tree's presentation: publishing display snapshots with the diff from the last published one, the
// outline's consumption of them, selection with its marks, subtree focus, expansion, pins and freezing.
#include "Store/TreePresentation.h"

#include <algorithm>
#include <utility>

#include "Diff/TreeDiffEngine.h"
#include "Store/PidIndex.h"
#include "Store/SpawnParentLookup.h"
#include "Tree/ListedChildren.h"
#include "Tree/SubtreeAggregation.h"

namespace quillmoor::core {

// Flags merge by OR, so a merge can set one but not clear it. A field added to Effects needs a
// line here, or its change is lost when effects are combined.
TreePresentation::Effects &TreePresentation::Effects::operator|=(const Effects &other) {
    selection = selection || other.selection;
    focus = focus || other.focus;
    focusedRoot = focusedRoot || other.focusedRoot;
    expansion = expansion || other.expansion;
    rowStates = rowStates || other.rowStates;
    frozen = frozen || other.frozen;
    displayTree = displayTree || other.displayTree;
    return *this;
}

namespace {

// Assigns and tells whether the value changed.
template <class T>
bool assign(T &field, T value) {
    if (field == value) return false;
    field = std::move(value);
    return true;
}

}  // namespace

// An exact match wins. Otherwise the newest row with the same pid is returned, which may be a
// different process that reused the pid, so callers must go on with the result and not with the
// identity they asked for.
std::optional<ProcessIdentity> TreePresentation::resolve(const ProcessIdentity &identity, const ProcessMap &rows) {
    if (rows.contains(identity)) return identity;
    return PidIndex::newestIn(rows, identity.pid);
}

// Searches each children list in full. A row listed under 30 and 7 gives 7, the same choice
// SpawnParentLookup makes, so both agree on a damaged map.
std::optional<int32_t> TreePresentation::listedParentPid(const ProcessIdentity &identity,
                                                         const ChildrenByPid &children) {
    std::optional<int32_t> found;
    for (const auto &[parentPid, listed] : children) {
        if (std::find(listed.begin(), listed.end(), identity) == listed.end()) continue;
        if (!found || parentPid < *found) found = parentPid;
    }
    return found;
}

bool TreePresentation::setReloadAnimation(TreeReloadAnimation animation) { return assign(reloadAnimation_, animation); }

bool TreePresentation::setLastUpdateKind(bool metricOnly, bool orderOnly) {
    // Both assignments run before the results are joined; joining the calls directly with || would
    // skip the second whenever the first changed something.
    const bool metric = assign(lastUpdateWasMetricOnly_, metricOnly);
    const bool order = assign(lastUpdateWasOrderOnly_, orderOnly);
    return metric || order;
}

// Touches neither the previous snapshot nor the pending diff. A snapshot set here reaches the
// outline's diff through a later publish().
const DisplayTreeSnapshot &TreePresentation::setCurrent(DisplayTreeSnapshot snapshot) const {
    current_ = std::move(snapshot);
    return *current_;
}

// Needs a current snapshot, which publishDisplaySnapshot sets just before the call. Works out the
// diff from the last publication, extends or starts the pending span, then sets the two update
// flags from the result.
void TreePresentation::publish(const PollShape &shape) {
    const DisplayTreeSnapshot &next = *current_;
    // Read before pendingDiff_ is overwritten below, since it decides where the span starts.
    const bool pending = pendingDiff_.has_value();

    TreeDiff diff;
    bool metricOnly = false;
    if (isFrozen_) {
        // A frozen tree keeps its rows in place: the outline only refreshes metrics and never patches.
        metricOnly = shape.sameIdentitySet && !shape.hasStructuralMutation && shape.metricsOnlyMutations &&
                     !shape.orderChanged;
        diff.toVersion = next.version;
        diff.operations.emplace_back(TreePatch::UpdateVisibleMetrics{next.visiblePreorder});
        diff.summary.isMetricOnly = metricOnly;
    } else {
        // The outline diffs again with its own expansion, pointer and scrolling state.
        const TreePatchInteractionContext quiet{false, false, std::nullopt};
        // Compares with the last publication even when the pending span began earlier. If 5 was
        // consumed and 6 and 7 are published unread, the diff covers 6 to 7 while the span start
        // stays at 5. The pointer looks into previous_, so the diff must be finished before
        // previous_ is moved away.
        const DisplayTreeSnapshot *last = previous_ ? &*previous_ : nullptr;
        diff = TreeDiffEngine::diff(last, next, expanded_, quiet);
        metricOnly = diff.summary.isMetricOnly;
    }

    // The span start survives while a diff is pending; otherwise the span begins at the last publication.
    SharedDisplayTreeSnapshot from = pending ? std::move(pendingDiffFrom_) : std::move(previous_);
    // The frozen diff is built by hand, so its start version is filled in here, with 0 when
    // nothing was published before.
    if (isFrozen_) diff.fromVersion = from ? from->version : 0;
    previous_ = current_;  // shared, not copied
    pendingDiffFrom_ = std::move(from);
    // One publication that isn't metric-only marks the whole span until it is consumed: true,
    // false, true gives false.
    pendingSpanIsMetricOnly_ = pending ? (pendingSpanIsMetricOnly_ && metricOnly) : metricOnly;
    // Copied out because the diff is moved on the next line and the flags below still need its
    // summary.
    const TreeDiffSummary summary = diff.summary;
    pendingDiff_ = std::move(diff);

    const bool metricPoll = shape.sameIdentitySet && !shape.hasStructuralMutation && shape.metricsOnlyMutations;
    if (isFrozen_) {
        lastUpdateWasMetricOnly_ = metricOnly;
        lastUpdateWasOrderOnly_ = false;
    } else if (summary.isMetricOnly) {
        lastUpdateWasMetricOnly_ = true;
        lastUpdateWasOrderOnly_ = false;
    } else if (summary.isOrderOnly) {
        lastUpdateWasMetricOnly_ = false;
        lastUpdateWasOrderOnly_ = true;
    } else if (summary.requiresFullReload) {
        lastUpdateWasMetricOnly_ = false;
        lastUpdateWasOrderOnly_ = false;
    } else {
        // The diff is an ordinary patch here, so the shape of the poll decides: the same rows with
        // metric changes count as order-only if the order moved, and as metric-only if not.
        lastUpdateWasMetricOnly_ = metricPoll && !shape.orderChanged;
        lastUpdateWasOrderOnly_ = metricPoll && shape.orderChanged;
    }
}

// Hands over the diff, the snapshot the span started from and the current one, and ends the span.
// A second call before the next publish() returns nothing.
std::optional<TreePresentation::ConsumedDiff> TreePresentation::consumeDiff() {
    if (!pendingDiff_ || !current_) return std::nullopt;
    ConsumedDiff result{std::move(*pendingDiff_), std::move(pendingDiffFrom_), current_};
    // Moving out of an optional leaves it engaged, so without this reset the next publish() would
    // still see a pending diff.
    pendingDiff_.reset();
    pendingDiffFrom_.reset();
    pendingSpanIsMetricOnly_ = true;
    return result;
}

// Discards the pending span and makes the current snapshot the base, so the next publish() reports
// just what changes after this point.
void TreePresentation::restartDiffAtCurrent() {
    pendingDiff_.reset();
    pendingDiffFrom_.reset();
    pendingSpanIsMetricOnly_ = true;
    if (current_) previous_ = current_;
}

TreeReloadAnimation TreePresentation::consumeReloadAnimation() {
    // Read once: the value falls back to none, so one request can't animate two reloads.
    return std::exchange(reloadAnimation_, TreeReloadAnimation::none);
}

bool TreePresentation::consumePendingFocusPopScrollIntoView() {
    return std::exchange(pendingFocusPopScrollIntoView_, false);
}

// Selection and marks

TreePresentation::Effects TreePresentation::select(const std::optional<ProcessIdentity> &identity) {
    Effects effects;
    if (identity == selected_) return effects;
    // The kept summary belongs to the selection being left, so it goes before the new identity is
    // stored.
    if (inspectorStaleSummary_) {
        inspectorStaleSummary_.reset();
        effects.selection = true;
    }
    // Drops whatever mark the old selection carried, not just the one for an ended process.
    if (selected_) effects.rowStates = removeRowState(*selected_);
    selected_ = identity;
    effects.selection = true;
    return effects;
}

// Keeps the inspector filled after the selected process ends. On the poll that loses it,
// `previous` supplies its last summary and the row is marked stale. On later polls, where
// `previous` no longer matches, the summary already held keeps the mark. If the process is polled
// again, the summary goes and a stale mark turns live.
TreePresentation::Effects TreePresentation::keepEndedSelection(const std::optional<ProcessSummary> &previous,
                                                               const ProcessMap &polled) {
    Effects effects;
    const auto keep = [&](const std::optional<ProcessSummary> &summary) {
        // The assignment stands first so that it runs even when the flag is set already.
        effects.selection = assign(inspectorStaleSummary_, summary) || effects.selection;
    };
    if (!selected_) {
        keep(std::nullopt);
    } else if (polled.contains(*selected_)) {
        keep(std::nullopt);
        // Other marks are left alone; just the stale one contradicts a row that is present again.
        if (const auto it = rowStates_.find(*selected_);
            it != rowStates_.end() && it->second == RowPresentationState::staleDead) {
            effects.rowStates = setRowState(*selected_, RowPresentationState::live);
        }
    } else if (previous && previous->identity == *selected_) {
        keep(previous);
        effects.rowStates = setRowState(*selected_, RowPresentationState::staleDead);
    } else if (inspectorStaleSummary_ && inspectorStaleSummary_->identity == *selected_) {
        effects.rowStates = setRowState(*selected_, RowPresentationState::staleDead);
    } else {
        keep(std::nullopt);
    }
    return effects;
}

std::optional<ProcessSummary> TreePresentation::inspectorSummary(const std::optional<ProcessIdentity> &identity,
                                                                 const ProcessMap &rows) const {
    if (!identity) return std::nullopt;
    // A present row wins over the kept summary, which serves only the identity it was kept for.
    if (const auto it = rows.find(*identity); it != rows.end()) return it->second;
    if (inspectorStaleSummary_ && inspectorStaleSummary_->identity == *identity) return inspectorStaleSummary_;
    return std::nullopt;
}

// In place: a frozen poll marks every spawn and end, and a copy of the whole map per mark made that quadratic.
bool TreePresentation::setRowState(const ProcessIdentity &identity, RowPresentationState state) {
    const auto it = rowStates_.find(identity);
    if (it != rowStates_.end() && it->second == state) return false;
    rowStates_.insert_or_assign(identity, state);
    return true;
}

bool TreePresentation::removeRowState(const ProcessIdentity &identity) { return rowStates_.erase(identity) > 0; }

bool TreePresentation::dropMarksOfEndedPids(const std::vector<ProcessMutation> &mutations, const ProcessMap &live) {
    // The live rows are this poll's already, so an ended process is gone from them; a row found under an
    // ended pid is the process that reused it and keeps its row and place. Only marks left on the pid go.
    std::optional<PidIndex> index;
    bool dropped = false;
    for (const auto &mutation : mutations) {
        if (mutation.kind != ProcessMutationKind::terminated || rowStates_.empty()) continue;
        // Built at most once per call, and not at all when no mutation is a termination or no
        // marks are left.
        if (!index) index.emplace(live);
        const auto successor = index->newest(mutation.pid);
        if (successor && rowStates_.erase(*successor) > 0) dropped = true;
    }
    return dropped;
}

std::vector<PinnedProcessRef> TreePresentation::pinnedRefs() const {
    std::vector<PinnedProcessRef> refs;
    refs.reserve(pinned_.size());
    for (const auto &identity : pinned_) refs.push_back({identity.pid, identity.startTimeUnixMs});
    return refs;
}

// Subtree focus

TreePresentation::Effects TreePresentation::enterFocus(const ProcessIdentity &root, const Shown &shown) {
    // Compares with the old focus, so it has to run before focused_ is assigned below.
    Effects effects{.focus = true, .focusedRoot = root != focused_};
    bool nested = false;
    if (focused_) {
        const auto subtree = SubtreeAggregation::subtreeIdentities(*focused_, shown.children, shown.rows);
        // The stack grows just when the new root lies inside the focused subtree. Focusing 100 and
        // then 200 below it leaves 100 on the stack; focusing 300 outside 200's subtree then
        // empties it, even if 300 lies under 100.
        nested = subtree && subtree->contains(root);
    }
    if (nested) {
        focusStack_.push_back(*focused_);
    } else {
        focusStack_.clear();
    }
    focused_ = root;
    effects.expansion = ensureExpanded(root, shown);
    effects.displayTree = setReloadAnimation(TreeReloadAnimation::none);
    return effects;
}

// Steps out one level and selects the root it returns to. With no outer level left, it leaves
// focus altogether.
TreePresentation::Effects TreePresentation::popFocus(const Shown &shown) {
    if (!focused_) return {};
    const ProcessIdentity current = *focused_;
    if (focusStack_.empty()) return leaveFocus(current, shown);
    const ProcessIdentity outer = focusStack_.back();
    focusStack_.pop_back();
    const auto resolved = resolve(outer, shown.rows);
    // When the outer root can't be resolved, entries further down the stack aren't tried; focus
    // ends and the view returns to the row that was focused.
    if (!resolved) {
        Effects effects = leaveFocus(current, shown);
        effects.focus = true;
        return effects;
    }
    Effects effects{.focus = true};
    effects.focusedRoot = assign(focused_, resolved);
    effects.selection = assign(selected_, resolved);
    effects.expansion = ensureExpanded(*resolved, shown);
    // Stays set until consumePendingFocusPopScrollIntoView reads it, which clears it.
    pendingFocusPopScrollIntoView_ = true;
    effects.displayTree = setReloadAnimation(TreeReloadAnimation::none);
    return effects;
}

TreePresentation::Effects TreePresentation::clearFocus(const Shown &shown) {
    if (!focused_) return {};
    return leaveFocus(*focused_, shown);
}

// `root` may refer to focused_ itself, as it does from clearFocus, so the target and the ancestors
// must be worked out before focused_.reset().
TreePresentation::Effects TreePresentation::leaveFocus(const ProcessIdentity &root, const Shown &shown) {
    Effects effects{.focus = true, .focusedRoot = focused_.has_value()};
    const auto target = resolve(root, shown.rows);
    // Opens the rows above the old root so that it is visible in the whole tree.
    effects.expansion = expandAncestors(root, shown);
    focused_.reset();
    focusStack_.clear();
    // If neither the root nor a successor on its pid is shown, the selection stays as it was.
    if (target) effects.selection = assign(selected_, target);
    pendingFocusPopScrollIntoView_ = true;
    effects.displayTree = setReloadAnimation(TreeReloadAnimation::userSort);
    return effects;
}

// Matches exact identities and doesn't use resolve(), so a process that reused a pid doesn't
// inherit the focus. With focus on 300 over the stack 100, 200, losing 200 and 300 moves the focus
// to 100 and empties the stack.
TreePresentation::Effects TreePresentation::keepFocusOnShownRows(const Shown &shown) {
    Effects effects;
    const auto dropStack = [&](const auto &shouldDrop) {
        if (std::erase_if(focusStack_, shouldDrop) > 0) effects.focus = true;
    };
    // Clears missing roots at any depth first, so whatever the loop below pops is a shown row.
    dropStack([&shown](const ProcessIdentity &identity) { return !shown.rows.contains(identity); });
    while (focused_ && !shown.rows.contains(*focused_)) {
        std::optional<ProcessIdentity> outer;
        if (!focusStack_.empty()) {
            outer = focusStack_.back();
            focusStack_.pop_back();
        }
        focused_ = outer;
        effects.focus = true;
        effects.focusedRoot = true;
    }
    if (!focused_) {
        dropStack([](const ProcessIdentity &) { return true; });
        return effects;
    }
    effects.expansion = ensureExpanded(*focused_, shown);
    return effects;
}

// Expansion

bool TreePresentation::expand(const ProcessIdentity &identity) { return expanded_.insert(identity).second; }

bool TreePresentation::ensureExpanded(const ProcessIdentity &root, const Shown &shown) {
    // A row without listed children isn't recorded as expanded, so it won't appear open later
    // merely because it was focused.
    if (ListedChildren::listedUnder(root, shown.children, shown.rows).empty()) return false;
    return expand(root);
}

// Climbs from parent to parent through the children lists and expands each one, but not the
// starting row. It stops at a row that isn't listed, a parent pid below 1, a parent without a row,
// or one already visited, which ends a loop in the links.
bool TreePresentation::expandAncestors(const ProcessIdentity &identity, const Shown &shown) {
    bool changed = false;
    IdentitySet visited{identity};
    ProcessIdentity current = identity;
    while (true) {
        const auto parentPid = listedParentPid(current, shown.children);
        if (!parentPid || *parentPid < 1) break;
        const auto parent = PidIndex::newestIn(shown.rows, *parentPid);
        if (!parent || !visited.insert(*parent).second) break;
        // Expanding comes before the || so that each ancestor is opened, not just the first that
        // changes.
        changed = expand(*parent) || changed;
        current = *parent;
    }
    return changed;
}

std::optional<IdentitySet> TreePresentation::resolvedSubtree(const ProcessIdentity &root, const Shown &shown) {
    const auto resolved = resolve(root, shown.rows);
    if (!resolved) return std::nullopt;
    return SubtreeAggregation::subtreeIdentities(*resolved, shown.children, shown.rows);
}

bool TreePresentation::expandSubtree(const ProcessIdentity &root, const Shown &shown) {
    const auto subtree = resolvedSubtree(root, shown);
    if (!subtree) return false;
    const ListedChildren children(shown.children, shown.rows);
    bool changed = false;
    for (const auto &identity : *subtree) {
        // Rows without children are skipped, which matches isSubtreeFullyExpanded, where they need
        // no expansion.
        if (shown.rows.contains(identity) && !children.of(identity).empty()) changed = expand(identity) || changed;
    }
    return changed;
}

bool TreePresentation::collapseSubtree(const ProcessIdentity &root, const Shown &shown) {
    const auto subtree = resolvedSubtree(root, shown);
    if (!subtree) return false;
    bool changed = false;
    // Erases rows whether or not they have children now, so an old expansion can't reopen one that
    // gains children later.
    for (const auto &identity : *subtree) changed = expanded_.erase(identity) > 0 || changed;
    return changed;
}

// A shown row without children counts as fully expanded, while a root that isn't shown gives
// false.
bool TreePresentation::isSubtreeFullyExpanded(const ProcessIdentity &root, const Shown &shown,
                                              const HolderByPid *holders) const {
    if (!shown.rows.contains(root)) return false;
    const ListedChildren children(shown.children, shown.rows, holders);
    // Walks the subtree only until the first collapsed row with children: spawn reveals ask this of
    // ancestors up to init for every new process.
    IdentitySet seen{root};
    IdentityList stack{root};
    while (!stack.empty()) {
        const ProcessIdentity node = stack.back();
        stack.pop_back();
        if (!shown.rows.contains(node)) continue;
        const IdentityList &kids = children.of(node);
        if (kids.empty()) continue;
        if (!expanded_.contains(node)) return false;
        for (const auto &child : kids) {
            // A row reached twice, through a loop or a double listing, is walked once, so the walk
            // ends.
            if (seen.insert(child).second) stack.push_back(child);
        }
    }
    return true;
}

bool TreePresentation::revealSpawn(const ProcessIdentity &parent, const SpawnParentLookup &lookup,
                                   const Shown &shown) {
    // Tests the set first, which spares the ancestor walk for a parent that is open already.
    if (expanded_.contains(parent) || !shouldRevealSpawnUnderAncestor(parent, lookup, shown)) return false;
    return expand(parent);
}

// Climbs from the parent's nearest ancestor. One fully expanded ancestor is enough to reveal, and
// a collapsed one ends the search with false. A parent without an ancestor is judged by its own
// subtree.
bool TreePresentation::shouldRevealSpawnUnderAncestor(const ProcessIdentity &parent, const SpawnParentLookup &lookup,
                                                      const Shown &shown) const {
    const auto parentInGraph = [&](const ProcessIdentity &identity) -> std::optional<ProcessIdentity> {
        if (!shown.rows.contains(identity)) return std::nullopt;
        const auto listed = lookup.listedParentPid.find(identity);
        // A pid below 1 or a row listed under its own pid marks the top of the tree.
        if (listed == lookup.listedParentPid.end() || listed->second < 1 || listed->second == identity.pid) {
            return std::nullopt;
        }
        return SpawnParentLookup::find(lookup.newestShownByPid, listed->second);
    };
    const HolderByPid *holders = &lookup.newestShownByPid;
    std::optional<ProcessIdentity> ancestor = parentInGraph(parent);
    if (!ancestor) return isSubtreeFullyExpanded(parent, shown, holders);
    // Bounded by the number of rows, so a loop in the parent links cannot spin forever.
    for (size_t steps = 0; ancestor && steps <= shown.rows.size(); ++steps) {
        if (isSubtreeFullyExpanded(*ancestor, shown, holders)) return true;
        if (!expanded_.contains(*ancestor)) return false;
        ancestor = parentInGraph(*ancestor);
    }
    return false;
}

// Freezing

void TreePresentation::freeze(const IdentityList &liveOrder) {
    // Takes a copy, which spawned rows are then appended to and re-sorting works on while frozen.
    frozenOrder_ = liveOrder;
    isFrozen_ = true;
}

TreePresentation::Thawed TreePresentation::thaw() {
    Thawed thawed;
    // Read before the resets below, as is the row marks check, or the effects would report no
    // change.
    thawed.effects.frozen = isFrozen_ || pendingStructuralCount_ != 0;
    isFrozen_ = false;
    thawed.effects.displayTree = setReloadAnimation(TreeReloadAnimation::unfreeze);
    // Hands the ended identities to the caller and leaves the list empty for the next freeze.
    thawed.ended = std::exchange(pendingEnded_, {});
    pendingMutations_.clear();
    pendingStructuralCount_ = 0;
    thawed.effects.rowStates = !rowStates_.empty();
    rowStates_.clear();
    frozenOrder_.clear();
    return thawed;
}

void TreePresentation::FrozenPoll::appendSpawned(const ProcessIdentity &identity) {
    // Built once from the order on the first spawn and kept in step with it, so a poll with many
    // spawns doesn't search the list each time. A repeated identity is appended once.
    if (!inFrozenOrder_) inFrozenOrder_.emplace(tree_.frozenOrder_.begin(), tree_.frozenOrder_.end());
    if (inFrozenOrder_->insert(identity).second) tree_.frozenOrder_.push_back(identity);
}

void TreePresentation::FrozenPoll::recordEnded(const ProcessIdentity &identity) {
    // Ends recorded by earlier polls are loaded too, so a process is listed once over the whole
    // freeze.
    if (!recordedEnded_) recordedEnded_.emplace(tree_.pendingEnded_.begin(), tree_.pendingEnded_.end());
    if (recordedEnded_->insert(identity).second) tree_.pendingEnded_.push_back(identity);
}

bool TreePresentation::FrozenPoll::finish() {
    // Derives the count from the collected mutations, so it must run after they are added; true
    // means the count moved.
    return assign(tree_.pendingStructuralCount_, static_cast<int64_t>(tree_.pendingMutations_.size()));
}

}  // namespace quillmoor::core
