/*
 * Reports the overview as available for whatever row it is given, and takes only the child count
 * from the context.
 */
#include "SnapshotWindow/SnapshotReadOnlyInspectorQuerier.h"

namespace quillmoor::appkit {

core::CapabilityResult<core::InspectorOverview> SnapshotReadOnlyInspectorQuerier::fetchOverview(
    const core::ProcessSummary &summary, const core::InspectorQueryContext &context) {
    return {core::CapabilityState::available(), core::InspectorOverview::from(summary, context.childCount)};
}

}  // namespace quillmoor::appkit
