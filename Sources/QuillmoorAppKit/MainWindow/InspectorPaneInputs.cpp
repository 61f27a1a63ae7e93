/*
 * Copies what the pane needs out of the store into one comparable value. Store-wide flags are read
 * first and hold without a selection; the remaining figures are looked up by the selected
 * identity.
 */
#include "MainWindow/InspectorPaneInputs.h"

#include "Store/ProcessStore.h"

namespace quillmoor::appkit {

InspectorPaneInputs inspectorPaneInputs(core::ProcessStore &store, bool networkThroughputEnabled) {
    InspectorPaneInputs inputs;
    inputs.gpuMetricsAvailable = store.gpuMetricsAvailable();
    inputs.networkThroughputEnabled = networkThroughputEnabled;
    inputs.networkThroughputStatus = store.networkThroughputStatus();
    inputs.showsMetricHistory = !store.isBrowsingSavedSnapshot();
    const std::optional<core::ProcessIdentity> identity = store.selectedIdentity();
    // Without a selection the other fields keep their defaults: no summary, empty histories, zero
    // totals and the live row state.
    if (!identity) {
        return inputs;
    }
    inputs.selectedSummary = store.inspectorSummary(identity);
    if (inputs.selectedSummary) {
        const core::ChildrenByPid &children = store.childrenByParent();
        // Children are grouped under the parent's pid, and a pid without an entry counts as having
        // none.
        const auto it = children.find(inputs.selectedSummary->identity.pid);
        inputs.childCount = it == children.end() ? 0 : static_cast<int>(it->second.size());
    }
    const core::RowStateMap &states = store.rowStates();
    // An identity with no recorded state stays live, the default.
    if (const auto it = states.find(*identity); it != states.end()) {
        inputs.rowPresentation = it->second;
    }
    inputs.cpuHistory = store.cpuHistory(*identity);
    inputs.gpuHistory = store.gpuHistory(*identity);
    inputs.rssHistory = store.rssHistory(*identity);
    inputs.treeCPUPercent = store.treeCPUPercent(*identity);
    inputs.treeGPUPercent = store.treeGPUPercent(*identity);
    inputs.treeRSSBytes = store.treeRSSBytes(*identity);
    inputs.treeNetInRate = store.treeNetInRate(*identity);
    inputs.treeNetOutRate = store.treeNetOutRate(*identity);
    inputs.networkMetrics = store.networkMetrics(*identity);
    inputs.netReceiveHistory = store.netReceiveHistory(*identity);
    inputs.netSendHistory = store.netSendHistory(*identity);
    return inputs;
}

}  // namespace quillmoor::appkit
