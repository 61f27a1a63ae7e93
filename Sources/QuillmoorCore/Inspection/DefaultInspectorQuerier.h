// The querier of the interface-test mode: fixed placeholders that depend only on the row's owner and
// on whether the helper is installed; it never reads a process or asks the helper.
#pragma once

#include <memory>

#include "Helper/HelperServing.h"
#include "Inspection/CodeSigningReader.h"
#include "Inspection/InspectorQuerying.h"

namespace quillmoor::core {

class DefaultInspectorQuerier final : public InspectorQuerying {
public:
    explicit DefaultInspectorQuerier(std::shared_ptr<HelperServing> helper,
                                     const CodeSigningReader &signing = CodeSigningReader::system())
        : helper_(std::move(helper)), signing_(signing) {}

    CapabilityResult<InspectorOverview> fetchOverview(const ProcessSummary &summary,
                                                      const InspectorQueryContext &context) override;
    CapabilityResult<std::vector<FileDescriptorRow>> fetchFiles(const ProcessSummary &summary) override;
    CapabilityResult<std::vector<NetworkEndpointRow>> fetchNetwork(const ProcessSummary &summary) override;
    CapabilityResult<SecurityDetail> fetchSecurity(const ProcessSummary &summary) override;
    CapabilityResult<ThreadInspection> fetchThreads(const ProcessSummary &summary) override;

private:
    bool openToUser(const ProcessSummary &summary) const;

    std::shared_ptr<HelperServing> helper_;
    const CodeSigningReader &signing_;
};

}  // namespace quillmoor::core
