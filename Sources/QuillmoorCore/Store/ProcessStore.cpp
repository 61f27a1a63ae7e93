// The store's state: change announcement, setters with their effects, column sort, readiness, poll errors
// and the simple readers.
#include "Store/ProcessStore.h"

#include <utility>

#include "Model/NetworkFigures.h"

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
    assignNoted(lastUpdateWasMetricOnly_, metricOnly, Change::displayTree);
    assignNoted(lastUpdateWasOrderOnly_, orderOnly, Change::displayTree);
}

void ProcessStore::setSelectedIdentity(const std::optional<ProcessIdentity> &identity) {
    assignAnnounced(selectedIdentity_, identity, Change::selection);
}

void ProcessStore::setFocusedIdentity(const std::optional<ProcessIdentity> &identity) {
    const ChangeScope scope(*this);
    if (assignAnnounced(focusedIdentity_, identity, Change::focus)) {
        rebuildDisplaySnapshotReturning();
    }
}

void ProcessStore::setExpandedIdentities(const IdentitySet &identities) {
    assignAnnounced(expandedIdentities_, identities, Change::expansion);
}

void ProcessStore::setPinnedIdentities(const IdentitySet &identities) {
    assignAnnounced(pinnedIdentities_, identities, Change::pins);
}

void ProcessStore::setSortMode(TreeSortMode mode) {
    const ChangeScope scope(*this);
    if (assignAnnounced(sortMode_, mode, Change::sort)) {
        resortDisplayOrder();
    }
}

void ProcessStore::setSortDirection(TreeSortDirection direction) {
    const ChangeScope scope(*this);
    if (assignAnnounced(sortDirection_, direction, Change::sort)) {
        resortDisplayOrder();
    }
}

void ProcessStore::setSearchQuery(const QString &query) {
    const ChangeScope scope(*this);
    if (assignAnnounced(searchQuery_, query, Change::search)) {
        rebuildDisplaySnapshotReturning();
    }
}

void ProcessStore::setIsFrozen(bool frozen) { assignAnnounced(isFrozen_, frozen, Change::frozen); }

void ProcessStore::setRowStates(const RowStateMap &states) { assignAnnounced(rowStates_, states, Change::rowStates); }

void ProcessStore::setGpuMetricsAvailable(bool available) {
    assignAnnounced(gpuMetricsAvailable_, available, Change::gpuAvailability);
}

void ProcessStore::applyColumnSort(TreeSortMode mode) {
    const Batch batch(*this);
    assignNoted(treeReloadAnimation_, TreeReloadAnimation::userSort, Change::displayTree);
    if (mode == sortMode_) {
        setSortDirection(sortDirection_ == TreeSortDirection::ascending ? TreeSortDirection::descending
                                                                        : TreeSortDirection::ascending);
        return;
    }
    setSortMode(mode);
    setSortDirection(defaultSortDirection(mode));
}

namespace {

std::vector<double> historyOf(const MetricHistoryMap &map, const ProcessIdentity &identity) {
    const auto it = map.find(identity);
    return it == map.end() ? std::vector<double>{} : it->second.values();
}

}  // namespace

std::vector<double> ProcessStore::cpuHistory(const ProcessIdentity &identity) const {
    return historyOf(cpuHistoryByIdentity_, identity);
}

std::vector<double> ProcessStore::gpuHistory(const ProcessIdentity &identity) const {
    return historyOf(gpuHistoryByIdentity_, identity);
}

std::vector<double> ProcessStore::rssHistory(const ProcessIdentity &identity) const {
    return historyOf(rssHistoryByIdentity_, identity);
}

void ProcessStore::replaceMetricHistories(const MetricHistoryMap &cpu, const MetricHistoryMap &gpu,
                                          const MetricHistoryMap &rss) {
    const Batch batch(*this);
    cpuHistoryByIdentity_ = cpu;
    gpuHistoryByIdentity_ = gpu;
    rssHistoryByIdentity_ = rss;
    note(Change::rows);
}

std::optional<ProcessNetworkMetrics> ProcessStore::networkMetrics(const ProcessIdentity &identity) const {
    if (const auto it = networkMetricsByIdentity_.find(identity); it != networkMetricsByIdentity_.end()) {
        return it->second;
    }
    const ProcessMap &rows = processesByIdentity();
    if (const auto row = rows.find(identity); row != rows.end() && row->second.network) {
        return ownMetrics(*row->second.network);
    }
    return std::nullopt;
}

ProcessSummary ProcessStore::snapshotSummary(const ProcessSummary &summary) const {
    const auto metrics = networkMetricsByIdentity_.find(summary.identity);
    const bool hasMetrics = metrics != networkMetricsByIdentity_.end();
    TreeNetworkRates tree;
    if (const auto stored = treeNetworkRatesByIdentity_.find(summary.identity);
        stored != treeNetworkRatesByIdentity_.end()) {
        tree = stored->second;
    } else if (hasMetrics) {
        tree = {metrics->second.receivedBytesPerSecond, metrics->second.sentBytesPerSecond};
    }
    ProcessSummary result = summary;
    if (hasMetrics) {
        result.network = rowFigures(metrics->second, tree.receivedBytesPerSecond, tree.sentBytesPerSecond);
    } else if (tree.receivedBytesPerSecond > 0 || tree.sentBytesPerSecond > 0) {
        result.network = ProcessNetworkSnapshot{0, 0, tree.receivedBytesPerSecond, tree.sentBytesPerSecond, 0, 0, false};
    }
    return result;
}

std::vector<ProcessSummary> ProcessStore::processSummariesForCapture() const {
    std::vector<ProcessSummary> rows;
    rows.reserve(liveProcessesByIdentity_->size());
    for (const auto &entry : liveProcessesByIdentity_) {
        rows.push_back(snapshotSummary(entry.second));
    }
    return rows;
}

const ProcessMap &ProcessStore::processesByIdentity() const { return sharedProcessesByIdentity().get(); }

const SharedProcessMap &ProcessStore::sharedProcessesByIdentity() const {
    return browsingSavedSnapshot_ ? browseProcessesByIdentity_ : liveProcessesByIdentity_;
}

const ChildrenByPid &ProcessStore::childrenByParent() const {
    return browsingSavedSnapshot_ ? browseChildrenByParent_ : liveChildrenByParent_;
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
    assignNoted(lastPollError_, std::optional<QString>(error.description), Change::readiness);
}

void ProcessStore::tryMarkLiveTreeReady(bool helperResolved) {
    if (!helperResolved || isLiveTreeReady_ || livePollCount_ < 2 || liveProcessesByIdentity_->empty()) {
        return;
    }
    announce();
    isLiveTreeReady_ = true;
    note(Change::readiness);
}

void ProcessStore::markLiveTreeDisplayReady() {
    if (isLiveTreeReady_) {
        return;
    }
    announce();
    isLiveTreeReady_ = true;
    note(Change::readiness);
}

IdentityList ProcessStore::visibleRootIdentities() const {
    ensureDisplaySnapshot();
    return currentDisplayTreeSnapshot_->roots;
}

IdentityList ProcessStore::childIdentities(int32_t parentPid) const {
    ensureDisplaySnapshot();
    return currentDisplayTreeSnapshot_->children(parentPid);
}

}  // namespace quillmoor::core
