/*
 * Gathers into one value what the pane shows of the selected row, so that two readings can be
 * compared as a whole. Figures that hold for the whole store are read first, then the selection is
 * resolved through inspectorSelection, and its identity keys the tree totals, network metrics and
 * histories.
 */
#include "Inspector/InspectorPaneInputs.h"

#include "Inspector/InspectorSelection.h"
#include "Instrumentation/PollWorkCounters.h"
#include "Store/ProcessStore.h"

namespace quillmoor::appkit {

InspectorPaneInputs InspectorPaneInputs::from(core::ProcessStore &store, bool networkThroughputPreference) {
    core::PollWorkCounters::record(core::PollWorkCounters::Work::inspectorInputBuild);
    InspectorPaneInputs in;
    const bool browsing = store.isBrowsingSavedSnapshot();
    in.gpuMetricsAvailable = store.gpuMetricsAvailable();
    in.networkThroughputStatus = store.networkThroughputStatus();
    in.networkThroughputEnabled = browsing ? store.hasPersistedNetworkMetrics() : networkThroughputPreference;
    in.showsMetricHistory = !browsing;
    const std::optional<InspectorSelection> selection = inspectorSelection(store);
    // With nothing selected the store-wide fields set above still go back, while the row's fields
    // keep their defaults, such as a child count of 0 and zero totals.
    if (!selection) {
        return in;
    }
    const core::ProcessIdentity &id = selection->summary.identity;
    in.selectedSummary = selection->summary;
    in.childCount = selection->context.childCount;
    in.rowPresentation = selection->context.rowPresentation;
    in.treeCPUPercent = store.treeCPUPercent(id);
    in.treeGPUPercent = store.treeGPUPercent(id);
    in.treeRSSBytes = store.treeRSSBytes(id);
    in.treeNetInRate = store.treeNetInRate(id);
    in.treeNetOutRate = store.treeNetOutRate(id);
    in.networkMetrics = store.networkMetrics(id);
    // A browsed snapshot leaves all five history vectors empty.
    if (in.showsMetricHistory) {
        in.cpuHistory = store.cpuHistory(id);
        in.gpuHistory = store.gpuHistory(id);
        in.rssHistory = store.rssHistory(id);
        in.netReceiveHistory = store.netReceiveHistory(id);
        in.netSendHistory = store.netSendHistory(id);
    }
    return in;
}

}  // namespace quillmoor::appkit
