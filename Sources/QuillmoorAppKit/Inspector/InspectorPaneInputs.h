// Everything the inspector pane shows besides the inspector store's results, read from a process store.
#pragma once

#include <optional>
#include <vector>

#include "Model/NetworkThroughputStatus.h"
#include "Model/ProcessNetworkMetrics.h"
#include "Model/ProcessSummary.h"
#include "Model/RowPresentationState.h"

namespace quillmoor::core {
class ProcessStore;
}

namespace quillmoor::appkit {

struct InspectorPaneInputs {
    std::optional<core::ProcessSummary> selectedSummary;
    int64_t childCount = 0;
    core::RowPresentationState rowPresentation = core::RowPresentationState::live;
    std::vector<double> cpuHistory;
    std::vector<double> gpuHistory;
    std::vector<double> rssHistory;
    double treeCPUPercent = 0;
    double treeGPUPercent = 0;
    uint64_t treeRSSBytes = 0;
    double treeNetInRate = 0;
    double treeNetOutRate = 0;
    bool gpuMetricsAvailable = false;
    bool networkThroughputEnabled = false;
    std::optional<core::ProcessNetworkMetrics> networkMetrics;
    std::vector<double> netReceiveHistory;
    std::vector<double> netSendHistory;
    core::NetworkThroughputStatus networkThroughputStatus = core::NetworkThroughputStatus::disabled;
    bool showsMetricHistory = true;

    bool operator==(const InspectorPaneInputs &) const = default;

    // The selected row of `store`. While a saved snapshot is browsed the network figures are those the
    // snapshot carries and there are no histories; otherwise `networkThroughputPreference` says whether
    // throughput is shown.
    static InspectorPaneInputs from(core::ProcessStore &store, bool networkThroughputPreference);
};

}  // namespace quillmoor::appkit
