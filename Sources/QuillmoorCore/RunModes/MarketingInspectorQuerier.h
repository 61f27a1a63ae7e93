// The inspector querier of screenshot mode: believable details for the featured processes of the
// marketing fixture tree, from a fixed catalogue keyed by pid. It never asks the system or the helper.
#pragma once

#include "Inspection/InspectorQuerying.h"

namespace quillmoor::core {

class MarketingInspectorQuerier final : public InspectorQuerying {
public:
    // Remote ends of the featured connections, from the documentation address ranges.
    static constexpr const char *kPublicAddressA = "203.0.113.10";
    static constexpr const char *kPublicAddressB = "198.51.100.24";
    static constexpr const char *kPublicAddressC = "2001:db8::443";

    CapabilityResult<InspectorOverview> fetchOverview(const ProcessSummary &summary,
                                                      const InspectorQueryContext &context) override;
    CapabilityResult<std::vector<FileDescriptorRow>> fetchFiles(const ProcessSummary &summary) override;
    CapabilityResult<std::vector<NetworkEndpointRow>> fetchNetwork(const ProcessSummary &summary) override;
    CapabilityResult<SecurityDetail> fetchSecurity(const ProcessSummary &summary) override;
    CapabilityResult<ThreadInspection> fetchThreads(const ProcessSummary &summary) override;
};

}  // namespace quillmoor::core
