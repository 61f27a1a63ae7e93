// Hands the coordinator's selection changes to the inspector's store.
#pragma once

#include "Coordinator/InspectorSelectionSink.h"

namespace quillmoor::core {
class InspectorStore;
}

namespace quillmoor::appkit {

class InspectorStoreSelectionSink final : public InspectorSelectionSink {
public:
    // The store must outlive the sink.
    explicit InspectorStoreSelectionSink(core::InspectorStore &store) : store_(store) {}

    void load(const std::optional<core::ProcessSummary> &summary, const core::InspectorQueryContext &context) override;
    void reset() override;
    void refreshOverview(const core::ProcessSummary &summary, const core::InspectorQueryContext &context) override;

private:
    core::InspectorStore &store_;
};

}  // namespace quillmoor::appkit
