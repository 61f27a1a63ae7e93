/*
 * Gathers the inspector's inputs from what the store holds at the moment of the call. The pane
 * inputs take their child count from the same context that an inspector load is given, so both
 * show one number.
 */
#include "SnapshotWindow/SnapshotInspectorInputs.h"

#include "Store/ProcessStore.h"
#include "Tree/ListedChildren.h"

namespace quillmoor::appkit {

core::InspectorQueryContext snapshotInspectorContext(const core::ProcessStore &store, const core::ProcessSummary &summary) {
    core::InspectorQueryContext context;
    context.childCount = static_cast<int64_t>(
        core::ListedChildren::listedUnder(summary.identity, store.childrenByParent(), store.processesByIdentity()).size());
    const auto state = store.presentedRowStates().find(summary.identity);
    if (state != store.presentedRowStates().end()) context.rowPresentation = state->second;
    return context;
}

InspectorPaneInputs snapshotInspectorPaneInputs(core::ProcessStore &store) {
    InspectorPaneInputs inputs;
    inputs.showsMetricHistory = false;
    inputs.networkThroughputEnabled = false;
    inputs.networkThroughputStatus = core::NetworkThroughputStatus::disabled;
    inputs.gpuMetricsAvailable = store.gpuMetricsAvailable();
    const std::optional<core::ProcessIdentity> selected = store.selectedIdentity();
    // The switches above are set before this return, so they hold with nothing selected too; the
    // row's fields keep their defaults.
    if (!selected) return inputs;
    inputs.selectedSummary = store.inspectorSummary(selected);
    // The store may have no summary for the selected identity. The child count then keeps its
    // default, while the subtree figures below are still asked for.
    if (inputs.selectedSummary) {
        inputs.childCount = snapshotInspectorContext(store, *inputs.selectedSummary).childCount;
    }
    const auto state = store.presentedRowStates().find(*selected);
    if (state != store.presentedRowStates().end()) inputs.rowPresentation = state->second;
    inputs.treeCPUPercent = store.treeCPUPercent(*selected);
    inputs.treeGPUPercent = store.treeGPUPercent(*selected);
    inputs.treeRSSBytes = store.treeRSSBytes(*selected);
    return inputs;
}

}  // namespace quillmoor::appkit
