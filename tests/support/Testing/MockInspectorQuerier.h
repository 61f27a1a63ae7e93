// An inspector querier for tests: every answer is fixed, and the overview and files can be set to
// pretend that the helper is needed. It never reads a process.
#pragma once

#include <vector>

#include "Inspection/InspectorQuerying.h"

namespace quillmoor::core {

class MockInspectorQuerier final : public InspectorQuerying {
public:
    explicit MockInspectorQuerier(bool needsHelper = false);

    // The overview with zero figures and a dash in every text.
    static InspectorOverview placeholderOverview();

    CapabilityResult<InspectorOverview> overviewResult;
    CapabilityResult<std::vector<FileDescriptorRow>> filesResult;
    // How the mock was made; only the two stored results follow it.
    bool helperRequired = false;

    CapabilityResult<InspectorOverview> fetchOverview(const ProcessSummary &summary,
                                                      const InspectorQueryContext &context) override;
    CapabilityResult<std::vector<FileDescriptorRow>> fetchFiles(const ProcessSummary &summary) override;
    CapabilityResult<std::vector<NetworkEndpointRow>> fetchNetwork(const ProcessSummary &summary) override;
    CapabilityResult<SecurityDetail> fetchSecurity(const ProcessSummary &summary) override;
    CapabilityResult<ThreadInspection> fetchThreads(const ProcessSummary &summary) override;
};

}  // namespace quillmoor::core
