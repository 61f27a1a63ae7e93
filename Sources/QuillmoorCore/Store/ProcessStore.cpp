// The store's state: change announcement, setters with their effects, column sort, readiness, poll errors
// and the simple readers.
#include "Store/ProcessStore.h"
#include "Store/ProcessStoreScopes.h"

#include <utility>

namespace quillmoor::core {

// Puts the live rows, network figures, tree presentation and browsed snapshot behind one object
// and tells observers when they change. A setter compares the values, announces, stores through
// the part that owns the value and notes an aspect; notes gather in pendingChanges_ until the
// outermost ChangeScope ends and emits them together. A Batch adds one announcement up front and
// silences those inside it. Row and child readers use the browsed snapshot while it is active,
// else the live tree, and figures kept from a process's lifetime stand in once its row is gone.
ProcessStore::ProcessStore(QObject *parent) : QObject(parent) {}

ProcessStore::ChangeScope::ChangeScope(ProcessStore &store) : store_(store) { ++store_.changeDepth_; }

ProcessStore::ChangeScope::~ChangeScope() {
    // The depth is already 0 when the signal goes out, so an operation a receiver starts opens an
    // outermost scope of its own. With nothing noted, no signal is sent.
    if (--store_.changeDepth_ == 0 && store_.pendingChanges_) {
        // Taken first: a receiver may start another operation, which reports on its own.
        const Changes what = std::exchange(store_.pendingChanges_, Changes());
        emit store_.changed(what);
    }
}

ProcessStore::Batch::Batch(ProcessStore &store) : store_(store), changes_(store) {
    // Has to precede the increment, since announce() is silent at any depth above 0. Inside an
    // outer batch it is silent already.
    store_.announce();
    // The destructor body lowers this before changes_ is destroyed, so when the outermost batch's
    // changed() goes out, a receiver's own operation can announce again.
    ++store_.batchDepth_;
}

// A depth, not a flag: an inner batch ending must leave the outer one silent.
ProcessStore::Batch::~Batch() { --store_.batchDepth_; }

void ProcessStore::announce() {
    if (batchDepth_ == 0) {
        emit willChange();
    }
}

void ProcessStore::note(Changes aspects) {
    // With no scope open, this one is the outermost and reports as the function returns; inside
    // another it only adds to the pending aspects.
    const ChangeScope scope(*this);
    pendingChanges_ |= aspects;
}

void ProcessStore::noteEffects(const TreePresentation::Effects &effects) {
    Changes what;
    what.setFlag(Change::selection, effects.selection);
    // A new focus root counts as a focus change even when the focus flag itself is not set.
    what.setFlag(Change::focus, effects.focus || effects.focusedRoot);
    what.setFlag(Change::expansion, effects.expansion);
    what.setFlag(Change::rowStates, effects.rowStates);
    what.setFlag(Change::frozen, effects.frozen);
    what.setFlag(Change::displayTree, effects.displayTree);
    // Spans the note and the rebuild, so both end in one changed() that goes out after the display
    // snapshot follows the new root.
    const ChangeScope scope(*this);
    if (what) note(what);
    if (effects.focusedRoot) rebuildDisplaySnapshotReturning();
}

void ProcessStore::setLastUpdateKind(bool metricOnly, bool orderOnly) {
    if (tree_.setLastUpdateKind(metricOnly, orderOnly)) note(Change::displayTree);
}

void ProcessStore::setSelectedIdentity(const std::optional<ProcessIdentity> &identity) {
    assignAnnounced(tree_.selected(), identity, Change::selection, [this](const auto &v) { tree_.setSelected(v); });
}

void ProcessStore::setFocusedIdentity(const std::optional<ProcessIdentity> &identity) {
    // Opened before the assignment: without it the note inside would report at once, and observers
    // would read a display snapshot built for the old focus.
    const ChangeScope scope(*this);
    if (assignAnnounced(tree_.focused(), identity, Change::focus, [this](const auto &v) { tree_.setFocused(v); })) {
        rebuildDisplaySnapshotReturning();
    }
}

void ProcessStore::setExpandedIdentities(const IdentitySet &identities) {
    assignAnnounced(tree_.expanded(), identities, Change::expansion, [this](const auto &v) { tree_.setExpanded(v); });
}

void ProcessStore::setPinnedIdentities(const IdentitySet &identities) {
    assignAnnounced(tree_.pinned(), identities, Change::pins, [this](const auto &v) { tree_.setPinned(v); });
}

void ProcessStore::setSortMode(TreeSortMode mode) {
    // Holds changed() back until the order matches the new mode. An equal mode skips the re-sort
    // as well as the signals.
    const ChangeScope scope(*this);
    if (assignAnnounced(tree_.sortMode(), mode, Change::sort, [this](auto v) { tree_.setSortMode(v); })) {
        resortDisplayOrder();
    }
}

void ProcessStore::setSortDirection(TreeSortDirection direction) {
    const ChangeScope scope(*this);
    if (assignAnnounced(tree_.sortDirection(), direction, Change::sort, [this](auto v) { tree_.setSortDirection(v); })) {
        resortDisplayOrder();
    }
}

void ProcessStore::setSearchQuery(const QString &query) {
    const ChangeScope scope(*this);
    if (assignAnnounced(tree_.searchQuery(), query, Change::search, [this](const auto &v) { tree_.setSearchQuery(v); })) {
        rebuildDisplaySnapshotReturning();
    }
}

void ProcessStore::setIsFrozen(bool frozen) {
    assignAnnounced(tree_.isFrozen(), frozen, Change::frozen, [this](bool v) { tree_.setFrozenFlag(v); });
}

void ProcessStore::setRowStates(const RowStateMap &states) {
    assignAnnounced(tree_.rowStates(), states, Change::rowStates, [this](const auto &v) { tree_.setRowStates(v); });
}

void ProcessStore::setGpuMetricsAvailable(bool available) {
    assignAnnounced(live_.gpuMetricsAvailable(), available, Change::gpuAvailability,
                    [this](bool v) { live_.setGpuMetricsAvailable(v); });
}

void ProcessStore::applyColumnSort(TreeSortMode mode) {
    // Animation, mode and direction reach observers as one change, although the setters called
    // below each announce and note on their own.
    const Batch batch(*this);
    if (tree_.setReloadAnimation(TreeReloadAnimation::userSort)) note(Change::displayTree);
    // Choosing the current column again only flips the direction, so two such calls in a row bring
    // back the first order.
    if (mode == tree_.sortMode()) {
        setSortDirection(tree_.sortDirection() == TreeSortDirection::ascending ? TreeSortDirection::descending
                                                                              : TreeSortDirection::ascending);
        return;
    }
    setSortMode(mode);
    // A new column starts in its own default direction, not the one the previous column was left
    // in. When that is the current direction already, this call does nothing.
    setSortDirection(defaultSortDirection(mode));
}

std::vector<double> ProcessStore::cpuHistory(const ProcessIdentity &identity) const {
    // Kept figures apply only once the current rows lack the process; while it is listed this is
    // null and the live history answers.
    if (const LastLivingFigures *ended = endedFigures(identity)) return ended->cpu.values();
    return LiveRows::historyOf(live_.cpuHistory(), identity);
}

std::vector<double> ProcessStore::gpuHistory(const ProcessIdentity &identity) const {
    if (const LastLivingFigures *ended = endedFigures(identity)) return ended->gpu.values();
    return LiveRows::historyOf(live_.gpuHistory(), identity);
}

std::vector<double> ProcessStore::rssHistory(const ProcessIdentity &identity) const {
    if (const LastLivingFigures *ended = endedFigures(identity)) return ended->rss.values();
    return LiveRows::historyOf(live_.rssHistory(), identity);
}

void ProcessStore::replaceMetricHistories(const MetricHistoryMap &cpu, const MetricHistoryMap &gpu,
                                          const MetricHistoryMap &rss) {
    const Batch batch(*this);
    live_.replaceHistories(cpu, gpu, rss);
    note(Change::rows);
}

std::optional<ProcessNetworkMetrics> ProcessStore::networkMetrics(const ProcessIdentity &identity) const {
    return network_.ownFigures(identity, processesByIdentity());
}

ProcessSummary ProcessStore::snapshotSummary(const ProcessSummary &summary) const {
    return network_.withFigures(summary);
}

std::vector<ProcessSummary> ProcessStore::processSummariesForCapture() const {
    std::vector<ProcessSummary> rows;
    rows.reserve(live_.rows()->size());
    // Takes the live rows even while a snapshot is browsed, unlike readers that go through
    // processesByIdentity().
    for (const auto &entry : live_.rows()) {
        rows.push_back(snapshotSummary(entry.second));
    }
    return rows;
}

const ProcessMap &ProcessStore::processesByIdentity() const { return sharedProcessesByIdentity().get(); }

const SharedProcessMap &ProcessStore::sharedProcessesByIdentity() const {
    // The reference leads into whichever part is active, so it should not be held across entering
    // or leaving a snapshot.
    return browse_.isActive() ? browse_.rows() : live_.rows();
}

const ChildrenByPid &ProcessStore::childrenByParent() const {
    return browse_.isActive() ? browse_.children() : live_.children();
}

// The member pointers choose the field, so CPU, memory and GPU share one order of fallbacks. A row
// using 10 whose subtree uses 40 gives 40; without a subtree entry it gives 10; once the row is
// gone, a kept total of 35 gives 35.
template <class T>
std::optional<T> ProcessStore::subtreeFigure(const ProcessIdentity &identity, T SubtreeMetrics::*tree,
                                             T ProcessSummary::*own) const {
    const SubtreeMetricsMap &metrics = subtreeMetrics();
    if (const auto it = metrics.find(identity); it != metrics.end()) {
        return it->second.*tree;
    }
    const ProcessMap &rows = processesByIdentity();
    if (const auto row = rows.find(identity); row != rows.end()) {
        return row->second.*own;
    }
    if (const LastLivingFigures *ended = endedFigures(identity)) {
        return ended->subtree.*tree;
    }
    return std::nullopt;
}

double ProcessStore::treeCPUPercent(const ProcessIdentity &identity) const {
    return subtreeFigure(identity, &SubtreeMetrics::treeCPU, &ProcessSummary::cpuPercent).value_or(0);
}

uint64_t ProcessStore::treeRSSBytes(const ProcessIdentity &identity) const {
    return subtreeFigure(identity, &SubtreeMetrics::treeRSS, &ProcessSummary::rssBytes).value_or(0);
}

double ProcessStore::treeGPUPercent(const ProcessIdentity &identity) const {
    return subtreeFigure(identity, &SubtreeMetrics::treeGPU, &ProcessSummary::gpuPercent).value_or(0);
}

double ProcessStore::treeCPUPercent(const ProcessSummary &row) const {
    // The row's own totals come last because they date from when the row was made; the store's
    // figures win wherever it has some.
    return subtreeFigure(row.identity, &SubtreeMetrics::treeCPU, &ProcessSummary::cpuPercent)
        .value_or(row.treeCPUPercent);
}

uint64_t ProcessStore::treeRSSBytes(const ProcessSummary &row) const {
    return subtreeFigure(row.identity, &SubtreeMetrics::treeRSS, &ProcessSummary::rssBytes)
        .value_or(row.treeRSSBytes);
}

double ProcessStore::treeGPUPercent(const ProcessSummary &row) const {
    return subtreeFigure(row.identity, &SubtreeMetrics::treeGPU, &ProcessSummary::gpuPercent)
        .value_or(row.treeGPUPercent);
}

int64_t ProcessStore::descendantCount(const ProcessIdentity &identity) const {
    const SubtreeMetricsMap &metrics = subtreeMetrics();
    // A row has no count of its own to fall back on, so a listed row without a subtree entry gives
    // 0.
    if (const auto it = metrics.find(identity); it != metrics.end()) return it->second.descendantCount;
    const LastLivingFigures *ended = endedFigures(identity);
    return ended ? ended->subtree.descendantCount : 0;
}

const LastLivingFigures *ProcessStore::livingFigures(const ProcessIdentity &identity) const {
    // lastLiving_ is renewed only by keepLivingSelectionFigures, so between calls the selection
    // can move on. Matching both the identity and the selection keeps one process's figures from
    // being shown for another.
    if (lastLiving_ && lastLiving_->row.identity == identity && tree_.selected() == identity) return &*lastLiving_;
    // Kept of the live rows only: a browsed snapshot's rows are what it captured.
    return browse_.isActive() ? nullptr : zombieLiving_.find(identity);
}

const LastLivingFigures *ProcessStore::endedFigures(const ProcessIdentity &identity) const {
    return processesByIdentity().contains(identity) ? nullptr : livingFigures(identity);
}

const ProcessSummary *ProcessStore::lastLivingRow(const ProcessIdentity &identity) const {
    const LastLivingFigures *ended = endedFigures(identity);
    // Points into figures the store keeps, which a later poll or selection change can overwrite or
    // drop, so it is for immediate use.
    return ended ? &ended->row : nullptr;
}

void ProcessStore::keepLivingSelectionFigures() {
    const std::optional<ProcessIdentity> &selected = tree_.selected();
    // Tested before browsing, so a cleared selection drops the kept figures while a snapshot is
    // shown too.
    if (!selected) {
        lastLiving_.reset();
        return;
    }
    // subtreeMetrics() covers the browsed rows then, and pairing its totals with a live row would
    // mix two sources.
    if (browse_.isActive()) return;
    const ProcessMap &rows = live_.rows().get();
    // If the selection moved to a process without a living row, lastLiving_ still holds the
    // earlier one; livingFigures rejects it by identity.
    const auto row = rows.find(*selected);
    // Gone, a zombie, or an ended row held while frozen: what was kept while it lived stays.
    if (row == rows.end() || !LastLivingFigures::isAlive(row->second)) return;
    // isAlive is given only the row, so the mark has to be looked up separately. Copying a marked
    // row would overwrite what was kept while the process lived.
    if (const auto state = tree_.rowStates().find(*selected);
        state != tree_.rowStates().end() && state->second == RowPresentationState::staleDead) {
        return;
    }
    const SubtreeMetricsMap &metrics = subtreeMetrics();
    const auto subtree = metrics.find(*selected);
    // Gathered while the process lives because LiveRows::recordHistories drops the histories of
    // ended rows. The newest sample is included only if the histories were recorded before this
    // runs. Without a subtree entry, default totals are kept.
    lastLiving_ = LastLivingFigures{
        .row = row->second,
        .subtree = subtree == metrics.end() ? SubtreeMetrics{} : subtree->second,
        .cpu = LastLivingFigures::historyOf(live_.cpuHistory(), *selected),
        .gpu = LastLivingFigures::historyOf(live_.gpuHistory(), *selected),
        .rss = LastLivingFigures::historyOf(live_.rssHistory(), *selected),
        .netReceive = LastLivingFigures::historyOf(network_.receiveHistory(), *selected),
        .netSend = LastLivingFigures::historyOf(network_.sendHistory(), *selected),
    };
}

void ProcessStore::recordPollError(const TelemetryError &error) {
    const Batch batch(*this);
    // An error with the same description as the one kept notes nothing, so a run of identical
    // failures yields one readiness change.
    if (live_.recordPollError(error.description)) note(Change::readiness);
}

void ProcessStore::tryMarkLiveTreeReady(bool helperResolved) {
    // Also false once the tree is ready, so this can be called after each poll. After one poll it
    // returns here; after a second with rows and the helper resolved it goes on.
    if (!live_.canBecomeReady(helperResolved)) {
        return;
    }
    // Called by hand because markReady takes no value for assignAnnounced to compare; it must come
    // before the flag moves.
    announce();
    live_.markReady();
    note(Change::readiness);
}

void ProcessStore::markLiveTreeDisplayReady() {
    // The only condition here: neither the poll count nor the presence of rows is asked for,
    // unlike in tryMarkLiveTreeReady.
    if (live_.isTreeReady()) {
        return;
    }
    announce();
    live_.markReady();
    note(Change::readiness);
}

IdentityList ProcessStore::visibleRootIdentities() const {
    // Makes sure there is a snapshot before current() is dereferenced. The list is returned by
    // value, so a later rebuild does not affect it.
    ensureDisplaySnapshot();
    return tree_.current()->roots;
}

IdentityList ProcessStore::childIdentities(int32_t parentPid) const {
    ensureDisplaySnapshot();
    return tree_.current()->children(parentPid);
}

IdentityList ProcessStore::childIdentities(const ProcessIdentity &parent) const {
    ensureDisplaySnapshot();
    // Passing an optional identity instead of the bare pid lets the snapshot tell apart rows that
    // share a pid.
    return tree_.current()->children(std::optional(parent));
}

}  // namespace quillmoor::core
