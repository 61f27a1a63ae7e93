// The live tree's network figures: taken from each poll's rows or from a sampled map, kept to the live
// processes, recorded as subtree-rate histories, read with fallbacks to the rows' embedded figures.
#include "Store/LiveNetworkFigures.h"

#include "Model/NetworkFigures.h"

namespace quillmoor::core {
namespace {

// Copies the entries whose process is in the live map; works for both the own metrics and the tree
// rates, and leaves its input alone.
template <class Map>
Map filteredToLive(const Map &map, const ProcessMap &live) {
    Map kept;
    kept.reserve(map.size());
    for (const auto &entry : map) {
        if (live.contains(entry.first)) kept.insert(entry);
    }
    return kept;
}

}  // namespace

NetworkThroughputDiagnostics LiveNetworkFigures::defaultDiagnostics() {
    return NetworkThroughputDiagnostics{QStringLiteral("lumenvale")};
}

// Only filters: the result reaches the stored figures when it is passed to replace.
NetworkMetricsMap LiveNetworkFigures::liveOnly(const NetworkMetricsMap &sampled, const ProcessMap &live) {
    return filteredToLive(sampled, live);
}

// Swaps both maps together and raises the version even when the new contents equal the old, so a
// changed version means replaced, not necessarily different.
void LiveNetworkFigures::replace(NetworkMetricsMap ownMetrics, TreeNetworkRatesMap rates) {
    metrics_ = std::move(ownMetrics);
    treeRates_ = std::move(rates);
    ++version_;  // unsigned: wraps to 0
}

bool LiveNetworkFigures::keepOnly(const ProcessMap &live) {
    NetworkMetricsMap keptMetrics = filteredToLive(metrics_, live);
    TreeNetworkRatesMap keptRates = filteredToLive(treeRates_, live);
    // The kept maps are subsets of the stored ones, so equal sizes mean that nothing was dropped;
    // the version then stays as it was.
    if (keptMetrics.size() == metrics_.size() && keptRates.size() == treeRates_.size()) return false;
    replace(std::move(keptMetrics), std::move(keptRates));
    return true;
}

// Returns how many rows carried network figures. The new maps replace the old ones whole, so a
// process whose row has none loses its earlier figures as soon as one other row has some.
int64_t LiveNetworkFigures::takeEmbedded(const ProcessMap &rows) {
    NetworkMetricsMap taken;
    TreeNetworkRatesMap rates;
    for (const auto &[identity, row] : rows) {
        if (!row.network) continue;
        const ProcessNetworkSnapshot &n = *row.network;
        taken.insert_or_assign(identity, ownMetrics(n));
        rates.insert_or_assign(identity, TreeNetworkRates{n.treeReceivedBytesPerSecond, n.treeSentBytesPerSecond});
    }
    const auto count = static_cast<int64_t>(taken.size());
    // Without a single embedded figure the earlier maps, status and diagnostics all stay in place.
    if (count == 0) return 0;
    replace(std::move(taken), std::move(rates));
    status_ = NetworkThroughputStatus::active;
    diagnostics_ = defaultDiagnostics();
    diagnostics_.parsedRowCount = count;
    return count;
}

// Returns whether the status changed, and leaves figures and version alone.
bool LiveNetworkFigures::setStatus(NetworkThroughputStatus status) {
    if (status_ == status) return false;
    status_ = status;
    return true;
}

// Adds one sample per live process to each direction. Update the figures for a poll before calling
// this, or the previous rates are recorded again.
void LiveNetworkFigures::recordHistories(const ProcessMap &live) {
    for (const auto &entry : live) {
        const ProcessIdentity &identity = entry.first;
        // operator[] starts an empty ring for a new process. One without figures still gets a 0.0,
        // which keeps its history in step with the polls.
        receiveHistory_[identity].append(subtreeRate(identity, true, live));
        sendHistory_[identity].append(subtreeRate(identity, false, live));
    }
    for (MetricHistoryMap *histories : {&receiveHistory_, &sendHistory_}) {
        // Drops the rings of processes that are gone; otherwise the maps would grow with each
        // process ever seen.
        std::erase_if(*histories, [&live](const auto &entry) { return !live.contains(entry.first); });
    }
}

void LiveNetworkFigures::clear() {
    status_ = NetworkThroughputStatus::disabled;
    diagnostics_ = defaultDiagnostics();
    // Goes through replace so that the version rises here too, instead of starting over.
    replace({}, {});
    receiveHistory_.clear();
    sendHistory_.clear();
}

// Tries the stored tree rate, then the tree rate in the row, then the process's own rate, then
// 0.0. With no stored tree rate, 500 in the row and 100 of its own, the answer is 500.
double LiveNetworkFigures::subtreeRate(const ProcessIdentity &identity, bool received, const ProcessMap &rows) const {
    const auto pick = [received](double in, double out) { return received ? in : out; };
    if (const auto it = treeRates_.find(identity); it != treeRates_.end()) {
        return pick(it->second.receivedBytesPerSecond, it->second.sentBytesPerSecond);
    }
    if (const auto row = rows.find(identity); row != rows.end() && row->second.network) {
        return pick(row->second.network->treeReceivedBytesPerSecond, row->second.network->treeSentBytesPerSecond);
    }
    const auto own = metrics_.find(identity);
    return own == metrics_.end() ? 0.0 : pick(own->second.receivedBytesPerSecond, own->second.sentBytesPerSecond);
}

// Returns the recorded ring if there is one. Before the first recording the row's current tree
// rate stands in as a single point, and without that the result is empty.
std::vector<double> LiveNetworkFigures::subtreeHistory(const ProcessIdentity &identity, bool received,
                                                       const ProcessMap &rows) const {
    const MetricHistoryMap &stored = received ? receiveHistory_ : sendHistory_;
    if (const auto it = stored.find(identity); it != stored.end()) {
        return it->second.values();
    }
    if (const auto row = rows.find(identity); row != rows.end() && row->second.network) {
        const ProcessNetworkSnapshot &n = *row->second.network;
        return {received ? n.treeReceivedBytesPerSecond : n.treeSentBytesPerSecond};
    }
    return {};
}

// Stored metrics win over those embedded in the row; nullopt means that neither has figures, which
// differs from a measured zero.
std::optional<ProcessNetworkMetrics> LiveNetworkFigures::ownFigures(const ProcessIdentity &identity,
                                                                    const ProcessMap &rows) const {
    if (const auto it = metrics_.find(identity); it != metrics_.end()) {
        return it->second;
    }
    if (const auto row = rows.find(identity); row != rows.end() && row->second.network) {
        return ownMetrics(*row->second.network);
    }
    return std::nullopt;
}

// Returns a copy of the row with the stored figures written over its embedded ones; the stored
// maps stay unchanged.
ProcessSummary LiveNetworkFigures::withFigures(const ProcessSummary &summary) const {
    const auto own = metrics_.find(summary.identity);
    const bool hasOwn = own != metrics_.end();
    TreeNetworkRates tree;
    if (const auto stored = treeRates_.find(summary.identity); stored != treeRates_.end()) {
        tree = stored->second;
    } else if (hasOwn) {
        // No tree rate is stored, so the process's own rates stand in for its subtree.
        tree = {own->second.receivedBytesPerSecond, own->second.sentBytesPerSecond};
    }
    ProcessSummary result = summary;
    // Rows polled while the sampler is not running carry zeros, not measurements: a capture must not keep
    // them as figures, or it reads as processes without traffic instead of traffic not measured.
    if (status_ != NetworkThroughputStatus::active) result.network.reset();
    // Stored own metrics are written back even when the status is not active and the embedded
    // figures were just cleared.
    if (hasOwn) {
        result.network = rowFigures(own->second, tree.receivedBytesPerSecond, tree.sentBytesPerSecond);
    } else if (tree.receivedBytesPerSecond > 0 || tree.sentBytesPerSecond > 0) {
        // Only the subtree has traffic, as with an idle parent of a busy child: the tree rates are
        // kept and the remaining fields are zero or false. With no positive tree rate either, the
        // row keeps what it had after the status check.
        result.network = ProcessNetworkSnapshot{0, 0, tree.receivedBytesPerSecond, tree.sentBytesPerSecond, 0, 0, false};
    }
    return result;
}

}  // namespace quillmoor::core
