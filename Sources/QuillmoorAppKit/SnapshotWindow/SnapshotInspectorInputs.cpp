#include "SnapshotWindow/SnapshotInspectorInputs.h"

#include "Store/ProcessStore.h"

namespace quillmoor::appkit {

InspectorPaneInputs snapshotInspectorPaneInputs(core::ProcessStore &store) {
    InspectorPaneInputs inputs;
    inputs.showsDetailTabs = false;
    inputs.showsMetricHistory = false;
    inputs.networkThroughputEnabled = false;
    inputs.networkThroughputStatus = core::NetworkThroughputStatus::disabled;
    inputs.gpuMetricsAvailable = store.gpuMetricsAvailable();
    const std::optional<core::ProcessIdentity> selected = store.selectedIdentity();
    if (!selected) return inputs;
    inputs.selectedSummary = store.inspectorSummary(selected);
    if (inputs.selectedSummary) {
        const auto children = store.childrenByParent().find(inputs.selectedSummary->identity.pid);
        if (children != store.childrenByParent().end()) inputs.childCount = static_cast<int>(children->second.size());
    }
    const auto state = store.presentedRowStates().find(*selected);
    if (state != store.presentedRowStates().end()) inputs.rowPresentation = state->second;
    inputs.treeCPUPercent = store.treeCPUPercent(*selected);
    inputs.treeGPUPercent = store.treeGPUPercent(*selected);
    inputs.treeRSSBytes = store.treeRSSBytes(*selected);
    return inputs;
}

}  // namespace quillmoor::appkit
