// The store's network figures: taken from each poll's rows or from a sampled map, kept to the live
// processes, summed over subtrees, recorded as subtree-rate histories, and cleared.
#include <algorithm>

#include "Store/ProcessStore.h"
#include "Store/ProcessStoreScopes.h"

namespace quillmoor::core {

void ProcessStore::replaceNetworkMaps(NetworkMetricsMap metrics, TreeNetworkRatesMap rates) {
    network_.replace(std::move(metrics), std::move(rates));
    note(Change::networkFigures);
}

void ProcessStore::refillLiveSubtreeMetrics() {
    tree_.cacheSubtreeMetrics(std::make_shared<const SubtreeMetricsMap>(subtreeMetrics(live_.rows())));
}

void ProcessStore::applyNetworkMetrics(const NetworkMetricsMap &metrics, NetworkThroughputStatus status) {
    if (browse_.isActive()) {
        return;
    }
    const Batch batch(*this);
    if (network_.setStatus(status)) note(Change::networkFigures);
    NetworkMetricsMap live = LiveNetworkFigures::liveOnly(metrics, live_.rows());
    TreeNetworkRatesMap rates = computeTreeNetworkRates(live_.rows(), live);
    replaceNetworkMaps(std::move(live), std::move(rates));
    refillLiveSubtreeMetrics();
    if (status == NetworkThroughputStatus::active) network_.recordHistories(live_.rows());

    if (availability(tree_.sortMode()) == ColumnAvailability::networkThroughput && !tree_.isFrozen()) {
        IdentityList order = sortedIdentities(live_.order(), live_.rows());
        if (order != live_.order()) {
            live_.setOrder(std::move(order));
            rebuildLiveChildren();
            publishDisplaySnapshot(true, false, true, true);
            return;
        }
    }
    setLastUpdateKind(true, false);
}

void ProcessStore::syncEmbeddedNetworkMetrics(const ProcessMap &map,
                                              std::optional<NetworkThroughputStatus> samplerStatus) {
    if (browse_.isActive()) {
        return;
    }
    // Rows from a sampler that is not running carry zeros, not measurements: say why, and keep no
    // figures that would read as "no traffic".
    if (samplerStatus && *samplerStatus != NetworkThroughputStatus::active) {
        if (network_.setStatus(*samplerStatus)) note(Change::networkFigures);
        if (!network_.isEmpty()) {
            replaceNetworkMaps({}, {});
            refillLiveSubtreeMetrics();
        }
        return;
    }

    const int64_t taken = network_.takeEmbedded(map);
    if (taken == 0) {
        // Figures sampled outside the rows stay for the processes still live.
        if (network_.keepOnly(live_.rows())) {
            note(Change::networkFigures);
            refillLiveSubtreeMetrics();
        }
        return;
    }
    note(Change::networkFigures);
    network_.recordHistories(live_.rows());
}

void ProcessStore::clearNetworkMetrics() {
    const Batch batch(*this);
    network_.clear();
    note(Change::networkFigures);
    // Rebuilt on first use from the rows shown then: a browsed snapshot's rows carry subtree figures of
    // their own, which live rows must never stand in for.
    tree_.dropSubtreeMetrics();
    setLastUpdateKind(true, false);
}

double ProcessStore::treeNetInRate(const ProcessIdentity &identity) const {
    if (const LastLivingFigures *ended = endedFigures(identity)) return ended->subtree.treeNetIn;
    return network_.subtreeRate(identity, true, processesByIdentity());
}

double ProcessStore::treeNetOutRate(const ProcessIdentity &identity) const {
    if (const LastLivingFigures *ended = endedFigures(identity)) return ended->subtree.treeNetOut;
    return network_.subtreeRate(identity, false, processesByIdentity());
}

std::vector<double> ProcessStore::netReceiveHistory(const ProcessIdentity &identity) const {
    if (const LastLivingFigures *ended = endedFigures(identity)) return ended->netReceive.values();
    return network_.subtreeHistory(identity, true, processesByIdentity());
}

std::vector<double> ProcessStore::netSendHistory(const ProcessIdentity &identity) const {
    if (const LastLivingFigures *ended = endedFigures(identity)) return ended->netSend.values();
    return network_.subtreeHistory(identity, false, processesByIdentity());
}

bool ProcessStore::hasPersistedNetworkMetrics() const {
    const ProcessMap &rows = processesByIdentity();
    return std::any_of(rows.begin(), rows.end(), [](const auto &entry) { return entry.second.network.has_value(); });
}

}  // namespace quillmoor::core
