/*
 * Forwards load, reset and overview refreshes unchanged to the inspector's store and keeps no
 * selection itself; a load without a summary is passed on as well.
 */
#include "Application/InspectorStoreSelectionSink.h"

#include "Inspection/InspectorStore.h"

namespace quillmoor::appkit {

void InspectorStoreSelectionSink::load(const std::optional<core::ProcessSummary> &summary,
                                       const core::InspectorQueryContext &context) {
    store_.load(summary, context);
}

void InspectorStoreSelectionSink::reset() { store_.reset(); }

void InspectorStoreSelectionSink::refreshOverview(const core::ProcessSummary &summary,
                                                  const core::InspectorQueryContext &context) {
    store_.refreshOverview(summary, context);
}

}  // namespace quillmoor::appkit
