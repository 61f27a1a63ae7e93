// The inspector's questions answered from a snapshot row alone: the overview from the row, and "not found"
// for every detail a live process would have to be asked about. Touches nothing outside its arguments.
#pragma once

#include "Inspection/InspectorQuerying.h"

namespace quillmoor::appkit {

class SnapshotReadOnlyInspectorQuerier final : public core::InspectorQuerying {
public:
    core::CapabilityResult<core::InspectorOverview> fetchOverview(const core::ProcessSummary &summary,
                                                                  const core::InspectorQueryContext &context) override;
    core::CapabilityResult<std::vector<core::FileDescriptorRow>> fetchFiles(const core::ProcessSummary &) override {
        return {};
    }
    core::CapabilityResult<std::vector<core::NetworkEndpointRow>> fetchNetwork(const core::ProcessSummary &) override {
        return {};
    }
    core::CapabilityResult<core::SecurityDetail> fetchSecurity(const core::ProcessSummary &) override { return {}; }
    core::CapabilityResult<core::ThreadInspection> fetchThreads(const core::ProcessSummary &) override { return {}; }
};

}  // namespace quillmoor::appkit
