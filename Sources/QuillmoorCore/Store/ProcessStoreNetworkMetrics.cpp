// The store's network figures: taken from each poll's rows or from a sampled map, kept to the live
// processes, summed over subtrees, recorded as subtree-rate histories, and cleared.
#include <algorithm>

#include "Model/NetworkFigures.h"
#include "Model/ProcessMetricHistory.h"
#include "Store/ProcessStore.h"

namespace quillmoor::core {

namespace {

template <class Map>
Map filteredToLive(const Map &map, const ProcessMap &live) {
    Map kept;
    kept.reserve(map.size());
    for (const auto &entry : map) {
        if (live.contains(entry.first)) kept.insert(entry);
    }
    return kept;
}

bool isNetworkSortMode(TreeSortMode mode) {
    return mode == TreeSortMode::netIn || mode == TreeSortMode::netOut || mode == TreeSortMode::treeNetIn ||
           mode == TreeSortMode::treeNetOut;
}

NetworkThroughputDiagnostics defaultDiagnostics() { return NetworkThroughputDiagnostics{QStringLiteral("lumenvale")}; }

}  // namespace

void ProcessStore::replaceNetworkMaps(NetworkMetricsMap metrics, TreeNetworkRatesMap rates) {
    networkMetricsByIdentity_ = std::move(metrics);
    treeNetworkRatesByIdentity_ = std::move(rates);
    ++networkMetricsVersion_;  // unsigned: wraps to 0
    note(Change::networkFigures);
}

void ProcessStore::applyNetworkMetrics(const NetworkMetricsMap &metrics, NetworkThroughputStatus status) {
    if (browsingSavedSnapshot_) {
        return;
    }
    const Batch batch(*this);
    assignNoted(networkThroughputStatus_, status, Change::networkFigures);
    NetworkMetricsMap live = filteredToLive(metrics, liveProcessesByIdentity_);
    TreeNetworkRatesMap rates = computeTreeNetworkRates(liveProcessesByIdentity_, live);
    replaceNetworkMaps(std::move(live), std::move(rates));
    subtreeMetricsCache_ = std::make_shared<const SubtreeMetricsMap>(subtreeMetrics(liveProcessesByIdentity_));
    recordNetworkMetricHistories(status);

    if (isNetworkSortMode(sortMode_) && !isFrozen_) {
        IdentityList order = sortedIdentities(liveDisplayOrder_, liveProcessesByIdentity_);
        if (order != liveDisplayOrder_) {
            liveDisplayOrder_ = std::move(order);
            rebuildLiveChildren();
            publishDisplaySnapshot(true, false, true, true);
            return;
        }
    }
    setLastUpdateKind(true, false);
}

void ProcessStore::syncEmbeddedNetworkMetrics(const ProcessMap &map,
                                              std::optional<NetworkThroughputStatus> samplerStatus) {
    if (browsingSavedSnapshot_) {
        return;
    }
    // Rows from a sampler that is not running carry zeros, not measurements: say why, and keep no
    // figures that would read as "no traffic".
    if (samplerStatus && *samplerStatus != NetworkThroughputStatus::active) {
        assignNoted(networkThroughputStatus_, *samplerStatus, Change::networkFigures);
        if (!networkMetricsByIdentity_.empty() || !treeNetworkRatesByIdentity_.empty()) {
            replaceNetworkMaps({}, {});
            subtreeMetricsCache_ = std::make_shared<const SubtreeMetricsMap>(subtreeMetrics(liveProcessesByIdentity_));
        }
        return;
    }

    NetworkMetricsMap metrics;
    TreeNetworkRatesMap rates;
    int64_t taken = 0;
    for (const auto &[identity, row] : map) {
        if (!row.network) continue;
        const ProcessNetworkSnapshot &n = *row.network;
        metrics.insert_or_assign(identity, ownMetrics(n));
        rates.insert_or_assign(identity, TreeNetworkRates{n.treeReceivedBytesPerSecond, n.treeSentBytesPerSecond});
        ++taken;
    }
    if (taken == 0) {
        pruneNetworkMetricsToLiveProcesses();
        return;
    }
    replaceNetworkMaps(std::move(metrics), std::move(rates));
    networkThroughputStatus_ = NetworkThroughputStatus::active;
    networkThroughputDiagnostics_ = defaultDiagnostics();
    networkThroughputDiagnostics_.parsedRowCount = taken;
    recordNetworkMetricHistories(networkThroughputStatus_);
}

void ProcessStore::recordNetworkMetricHistories(NetworkThroughputStatus status) {
    if (status != NetworkThroughputStatus::active) {
        return;
    }
    for (const auto &entry : liveProcessesByIdentity_) {
        const ProcessIdentity &identity = entry.first;
        netReceiveHistoryByIdentity_[identity].append(treeNetInRate(identity));
        netSendHistoryByIdentity_[identity].append(treeNetOutRate(identity));
    }
    const ProcessMap &live = liveProcessesByIdentity_;
    for (MetricHistoryMap *histories : {&netReceiveHistoryByIdentity_, &netSendHistoryByIdentity_}) {
        std::erase_if(*histories, [&live](const auto &entry) { return !live.contains(entry.first); });
    }
}

void ProcessStore::pruneNetworkMetricsToLiveProcesses() {
    NetworkMetricsMap metrics = filteredToLive(networkMetricsByIdentity_, liveProcessesByIdentity_);
    TreeNetworkRatesMap rates = filteredToLive(treeNetworkRatesByIdentity_, liveProcessesByIdentity_);
    if (metrics.size() == networkMetricsByIdentity_.size() && rates.size() == treeNetworkRatesByIdentity_.size()) {
        return;
    }
    replaceNetworkMaps(std::move(metrics), std::move(rates));
    subtreeMetricsCache_ = std::make_shared<const SubtreeMetricsMap>(subtreeMetrics(liveProcessesByIdentity_));
}

void ProcessStore::clearNetworkMetrics() {
    const Batch batch(*this);
    networkThroughputStatus_ = NetworkThroughputStatus::disabled;
    networkThroughputDiagnostics_ = defaultDiagnostics();
    replaceNetworkMaps({}, {});
    // Rebuilt on first use from the rows shown then: a browsed snapshot's rows carry subtree figures of
    // their own, which live rows must never stand in for.
    subtreeMetricsCache_.reset();
    netReceiveHistoryByIdentity_.clear();
    netSendHistoryByIdentity_.clear();
    setLastUpdateKind(true, false);
}

double ProcessStore::subtreeNetRate(const ProcessIdentity &identity, bool received) const {
    const auto pick = [received](double in, double out) { return received ? in : out; };
    if (const auto it = treeNetworkRatesByIdentity_.find(identity); it != treeNetworkRatesByIdentity_.end()) {
        return pick(it->second.receivedBytesPerSecond, it->second.sentBytesPerSecond);
    }
    const ProcessMap &rows = processesByIdentity();
    if (const auto row = rows.find(identity); row != rows.end() && row->second.network) {
        return pick(row->second.network->treeReceivedBytesPerSecond, row->second.network->treeSentBytesPerSecond);
    }
    const auto own = networkMetricsByIdentity_.find(identity);
    return own == networkMetricsByIdentity_.end()
               ? 0.0
               : pick(own->second.receivedBytesPerSecond, own->second.sentBytesPerSecond);
}

std::vector<double> ProcessStore::subtreeNetHistory(const MetricHistoryMap &stored, const ProcessIdentity &identity,
                                                     bool received) const {
    if (const auto it = stored.find(identity); it != stored.end()) {
        return it->second.values();
    }
    const ProcessMap &rows = processesByIdentity();
    if (const auto row = rows.find(identity); row != rows.end() && row->second.network) {
        const ProcessNetworkSnapshot &n = *row->second.network;
        return {received ? n.treeReceivedBytesPerSecond : n.treeSentBytesPerSecond};
    }
    return {};
}

double ProcessStore::treeNetInRate(const ProcessIdentity &identity) const { return subtreeNetRate(identity, true); }
double ProcessStore::treeNetOutRate(const ProcessIdentity &identity) const { return subtreeNetRate(identity, false); }

std::vector<double> ProcessStore::netReceiveHistory(const ProcessIdentity &identity) const {
    return subtreeNetHistory(netReceiveHistoryByIdentity_, identity, true);
}

std::vector<double> ProcessStore::netSendHistory(const ProcessIdentity &identity) const {
    return subtreeNetHistory(netSendHistoryByIdentity_, identity, false);
}

double ProcessStore::treeCPUPercent(const ProcessIdentity &identity) const {
    return subtreeFigure(identity, &SubtreeMetrics::treeCPU, &ProcessSummary::cpuPercent);
}

uint64_t ProcessStore::treeRSSBytes(const ProcessIdentity &identity) const {
    return subtreeFigure(identity, &SubtreeMetrics::treeRSS, &ProcessSummary::rssBytes);
}

bool ProcessStore::hasPersistedNetworkMetrics() const {
    const ProcessMap &rows = processesByIdentity();
    return std::any_of(rows.begin(), rows.end(), [](const auto &entry) { return entry.second.network.has_value(); });
}

}  // namespace quillmoor::core
