// The live tree's network figures: each process's own rates and its subtree's, from the poll's rows or from
// the sampler, with the subtree-rate histories, the sampler's status and diagnostics.
#pragma once

#include <optional>
#include <vector>

#include "Model/NetworkThroughputDiagnostics.h"
#include "Model/NetworkThroughputStatus.h"
#include "Model/ProcessNetworkMetrics.h"
#include "Model/ProcessSummary.h"
#include "Store/LiveRows.h"
#include "Tree/SubtreeMetrics.h"
#include "Tree/TreeSortComparator.h"
#include "Tree/TreeTypes.h"

namespace quillmoor::core {

class LiveNetworkFigures {
public:
    static NetworkThroughputDiagnostics defaultDiagnostics();
    // The sampled figures of the processes that are live.
    static NetworkMetricsMap liveOnly(const NetworkMetricsMap &sampled, const ProcessMap &live);

    // New maps; the version moves on (unsigned: wraps to 0).
    void replace(NetworkMetricsMap ownMetrics, TreeNetworkRatesMap rates);
    // Drops the figures of rows no longer live; false when every row was live.
    bool keepOnly(const ProcessMap &live);
    // Takes the figures embedded in the rows, which make the figures active; the number of rows that
    // carried some.
    int64_t takeEmbedded(const ProcessMap &rows);
    // True when the status differs from the one kept.
    bool setStatus(NetworkThroughputStatus status);
    // Appends each live row's subtree rates and drops ended rows' histories.
    void recordHistories(const ProcessMap &live);
    // Status, diagnostics, figures and histories back to nothing sampled.
    void clear();

    // Subtree rates: the stored ones, else the row's embedded ones, else the own stored rate, else 0.
    double subtreeRate(const ProcessIdentity &identity, bool received, const ProcessMap &rows) const;
    // The stored subtree-rate history, else one sample of the row's embedded subtree rate.
    std::vector<double> subtreeHistory(const ProcessIdentity &identity, bool received, const ProcessMap &rows) const;
    // The stored own figures, else those embedded in the row.
    std::optional<ProcessNetworkMetrics> ownFigures(const ProcessIdentity &identity, const ProcessMap &rows) const;
    // The row with the stored figures embedded, for captures and exports; the figures a row carries itself
    // only while they are measurements.
    ProcessSummary withFigures(const ProcessSummary &summary) const;

    const NetworkMetricsMap &metrics() const { return metrics_; }
    const TreeNetworkRatesMap &treeRates() const { return treeRates_; }
    bool isEmpty() const { return metrics_.empty() && treeRates_.empty(); }
    // Moves on with each replacement, so a holder can tell new figures from those it has shown.
    uint64_t version() const { return version_; }
    NetworkThroughputStatus status() const { return status_; }
    const NetworkThroughputDiagnostics &diagnostics() const { return diagnostics_; }
    const MetricHistoryMap &receiveHistory() const { return receiveHistory_; }
    const MetricHistoryMap &sendHistory() const { return sendHistory_; }

private:
    NetworkMetricsMap metrics_;
    TreeNetworkRatesMap treeRates_;
    uint64_t version_ = 0;
    NetworkThroughputStatus status_ = NetworkThroughputStatus::disabled;
    NetworkThroughputDiagnostics diagnostics_ = defaultDiagnostics();
    MetricHistoryMap receiveHistory_;
    MetricHistoryMap sendHistory_;
};

}  // namespace quillmoor::core
