// Wraps a default mock querier and counts the detail fetches (files, network, security, threads) that
// reach it, so a test can check how often the inspector asked. The overview is not counted.
#pragma once

#include <mutex>

#include "Testing/MockInspectorQuerier.h"

namespace quillmoor::core {

class CountingInspectorQuerier final : public InspectorQuerying {
public:
    CountingInspectorQuerier() = default;

    int64_t detailFetchCount() const;
    void resetCounts();

    CapabilityResult<InspectorOverview> fetchOverview(const ProcessSummary &summary,
                                                      const InspectorQueryContext &context) override;
    CapabilityResult<std::vector<FileDescriptorRow>> fetchFiles(const ProcessSummary &summary) override;
    CapabilityResult<std::vector<NetworkEndpointRow>> fetchNetwork(const ProcessSummary &summary) override;
    CapabilityResult<SecurityDetail> fetchSecurity(const ProcessSummary &summary) override;
    CapabilityResult<ThreadInspection> fetchThreads(const ProcessSummary &summary) override;

private:
    void count();

    mutable std::mutex lock_;
    int64_t detailFetchCount_ = 0;
    MockInspectorQuerier inner_{false};  // stateless after construction, so read without the lock
};

}  // namespace quillmoor::core
