// What the coordinator asks of the inspector's store when the selection or a poll changes what it shows.
#pragma once

#include <optional>

#include "Inspection/InspectorOverview.h"
#include "Model/ProcessSummary.h"

namespace quillmoor::appkit {

class InspectorSelectionSink {
public:
    virtual ~InspectorSelectionSink() = default;
    // Loads everything for the process; no summary behaves as reset().
    virtual void load(const std::optional<core::ProcessSummary> &summary, const core::InspectorQueryContext &context) = 0;
    // Forgets the process and shows nothing loaded.
    virtual void reset() = 0;
    // Patches an already loaded overview from a poll's summary.
    virtual void refreshOverview(const core::ProcessSummary &summary, const core::InspectorQueryContext &context) = 0;
};

}  // namespace quillmoor::appkit
