// Everything the inspector pane shows for the selected process, gathered from the process store by keyed
// lookups on each refresh; the pane itself fetches nothing and keeps no copy of the tree.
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
    int childCount = 0;
    core::RowPresentationState rowPresentation = core::RowPresentationState::live;
    std::vector<double> cpuHistory;
    std::vector<double> gpuHistory;
    std::vector<double> rssHistory;
    double treeCPUPercent = 0;
    double treeGPUPercent = 0;
    uint64_t treeRSSBytes = 0;
    double treeNetInRate = 0;
    double treeNetOutRate = 0;
    std::optional<core::ProcessNetworkMetrics> networkMetrics;
    std::vector<double> netReceiveHistory;
    std::vector<double> netSendHistory;
    bool gpuMetricsAvailable = false;
    bool networkThroughputEnabled = false;
    core::NetworkThroughputStatus networkThroughputStatus = core::NetworkThroughputStatus::disabled;
    bool showsDetailTabs = true;
    bool showsMetricHistory = true;

    bool operator==(const InspectorPaneInputs &) const = default;
};

// The histories and subtree figures follow the selected identity even without a summary; only the child
// count needs the summary.
InspectorPaneInputs inspectorPaneInputs(core::ProcessStore &store, bool networkThroughputEnabled);

}  // namespace quillmoor::appkit
