// The store's state: change announcement, setters with their effects, column sort, readiness, poll errors
// and the simple readers.
#include "Store/ProcessStore.h"
#include "Store/ProcessStoreScopes.h"

#include <utility>

namespace quillmoor::core {

ProcessStore::ProcessStore(QObject *parent) : QObject(parent) {}

ProcessStore::ChangeScope::ChangeScope(ProcessStore &store) : store_(store) { ++store_.changeDepth_; }

ProcessStore::ChangeScope::~ChangeScope() {
    if (--store_.changeDepth_ == 0 && store_.pendingChanges_) {
        // Taken first: a receiver may start another operation, which reports on its own.
        const Changes what = std::exchange(store_.pendingChanges_, Changes());
        emit store_.changed(what);
    }
}

ProcessStore::Batch::Batch(ProcessStore &store) : store_(store), changes_(store) {
    store_.announce();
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
    const ChangeScope scope(*this);
    pendingChanges_ |= aspects;
}

void ProcessStore::setLastUpdateKind(bool metricOnly, bool orderOnly) {
    assignNoted(tree_.lastUpdateWasMetricOnly, metricOnly, Change::displayTree);
    assignNoted(tree_.lastUpdateWasOrderOnly, orderOnly, Change::displayTree);
}

void ProcessStore::setSelectedIdentity(const std::optional<ProcessIdentity> &identity) {
    assignAnnounced(tree_.selected, identity, Change::selection);
}

void ProcessStore::setFocusedIdentity(const std::optional<ProcessIdentity> &identity) {
    const ChangeScope scope(*this);
    if (assignAnnounced(tree_.focused, identity, Change::focus)) {
        rebuildDisplaySnapshotReturning();
    }
}

void ProcessStore::setExpandedIdentities(const IdentitySet &identities) {
    assignAnnounced(tree_.expanded, identities, Change::expansion);
}

void ProcessStore::setPinnedIdentities(const IdentitySet &identities) {
    assignAnnounced(tree_.pinned, identities, Change::pins);
}

void ProcessStore::setSortMode(TreeSortMode mode) {
    const ChangeScope scope(*this);
    if (assignAnnounced(tree_.sortMode, mode, Change::sort)) {
        resortDisplayOrder();
    }
}

void ProcessStore::setSortDirection(TreeSortDirection direction) {
    const ChangeScope scope(*this);
    if (assignAnnounced(tree_.sortDirection, direction, Change::sort)) {
        resortDisplayOrder();
    }
}

void ProcessStore::setSearchQuery(const QString &query) {
    const ChangeScope scope(*this);
    if (assignAnnounced(tree_.searchQuery, query, Change::search)) {
        rebuildDisplaySnapshotReturning();
    }
}

void ProcessStore::setIsFrozen(bool frozen) { assignAnnounced(tree_.isFrozen, frozen, Change::frozen); }

void ProcessStore::setRowStates(const RowStateMap &states) { assignAnnounced(tree_.rowStates, states, Change::rowStates); }

void ProcessStore::setGpuMetricsAvailable(bool available) {
    assignAnnounced(live_.gpuMetricsAvailable, available, Change::gpuAvailability);
}

void ProcessStore::applyColumnSort(TreeSortMode mode) {
    const Batch batch(*this);
    assignNoted(tree_.reloadAnimation, TreeReloadAnimation::userSort, Change::displayTree);
    if (mode == tree_.sortMode) {
        setSortDirection(tree_.sortDirection == TreeSortDirection::ascending ? TreeSortDirection::descending
                                                                        : TreeSortDirection::ascending);
        return;
    }
    setSortMode(mode);
    setSortDirection(defaultSortDirection(mode));
}

std::vector<double> ProcessStore::cpuHistory(const ProcessIdentity &identity) const {
    return LiveRows::historyOf(live_.cpuHistory, identity);
}

std::vector<double> ProcessStore::gpuHistory(const ProcessIdentity &identity) const {
    return LiveRows::historyOf(live_.gpuHistory, identity);
}

std::vector<double> ProcessStore::rssHistory(const ProcessIdentity &identity) const {
    return LiveRows::historyOf(live_.rssHistory, identity);
}

void ProcessStore::replaceMetricHistories(const MetricHistoryMap &cpu, const MetricHistoryMap &gpu,
                                          const MetricHistoryMap &rss) {
    const Batch batch(*this);
    live_.cpuHistory = cpu;
    live_.gpuHistory = gpu;
    live_.rssHistory = rss;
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
    rows.reserve(live_.rows->size());
    for (const auto &entry : live_.rows) {
        rows.push_back(snapshotSummary(entry.second));
    }
    return rows;
}

const ProcessMap &ProcessStore::processesByIdentity() const { return sharedProcessesByIdentity().get(); }

const SharedProcessMap &ProcessStore::sharedProcessesByIdentity() const {
    return browse_.snapshot ? browse_.rows : live_.rows;
}

const ChildrenByPid &ProcessStore::childrenByParent() const {
    return browse_.snapshot ? browse_.children : live_.children;
}

template <class T>
T ProcessStore::subtreeFigure(const ProcessIdentity &identity, T SubtreeMetrics::*tree, T ProcessSummary::*own) const {
    const SubtreeMetricsMap &metrics = subtreeMetrics();
    if (const auto it = metrics.find(identity); it != metrics.end()) {
        return it->second.*tree;
    }
    const ProcessMap &rows = processesByIdentity();
    const auto row = rows.find(identity);
    return row == rows.end() ? T{} : row->second.*own;
}

double ProcessStore::treeCPUPercent(const ProcessIdentity &identity) const {
    return subtreeFigure(identity, &SubtreeMetrics::treeCPU, &ProcessSummary::cpuPercent);
}

uint64_t ProcessStore::treeRSSBytes(const ProcessIdentity &identity) const {
    return subtreeFigure(identity, &SubtreeMetrics::treeRSS, &ProcessSummary::rssBytes);
}

double ProcessStore::treeGPUPercent(const ProcessIdentity &identity) const {
    return subtreeFigure(identity, &SubtreeMetrics::treeGPU, &ProcessSummary::gpuPercent);
}

int64_t ProcessStore::descendantCount(const ProcessIdentity &identity) const {
    const SubtreeMetricsMap &metrics = subtreeMetrics();
    const auto it = metrics.find(identity);
    return it == metrics.end() ? 0 : it->second.descendantCount;
}

void ProcessStore::recordPollError(const TelemetryError &error) {
    const Batch batch(*this);
    assignNoted(live_.lastPollError, std::optional<QString>(error.description), Change::readiness);
}

void ProcessStore::tryMarkLiveTreeReady(bool helperResolved) {
    if (!live_.canBecomeReady(helperResolved)) {
        return;
    }
    announce();
    live_.isTreeReady = true;
    note(Change::readiness);
}

void ProcessStore::markLiveTreeDisplayReady() {
    if (live_.isTreeReady) {
        return;
    }
    announce();
    live_.isTreeReady = true;
    note(Change::readiness);
}

IdentityList ProcessStore::visibleRootIdentities() const {
    ensureDisplaySnapshot();
    return tree_.current->roots;
}

IdentityList ProcessStore::childIdentities(int32_t parentPid) const {
    ensureDisplaySnapshot();
    return tree_.current->children(parentPid);
}

}  // namespace quillmoor::core
