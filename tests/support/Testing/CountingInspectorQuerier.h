// An inspector querier for tests that counts how many detail requests (files, network, security, threads)
// reached it, so a test can tell how often the inspector fetched. It answers as a plain mock querier; the
// overview is answered but not counted. Safe to call from several workers at once.
#pragma once

#include <mutex>

#include "Testing/MockInspectorQuerier.h"

namespace quillmoor::core {

class CountingInspectorQuerier final : public InspectorQuerying {
public:
    CountingInspectorQuerier() = default;

    int detailFetchCount() const;
    void resetCounts();

    CapabilityResult<InspectorOverview> fetchOverview(const ProcessSummary &summary,
                                                      const InspectorQueryContext &context) override;
    CapabilityResult<std::vector<FileDescriptorRow>> fetchFiles(const ProcessSummary &summary) override;
    CapabilityResult<std::vector<NetworkEndpointRow>> fetchNetwork(const ProcessSummary &summary) override;
    CapabilityResult<SecurityDetail> fetchSecurity(const ProcessSummary &summary) override;
    CapabilityResult<ThreadInspection> fetchThreads(const ProcessSummary &summary) override;

private:
    void countDetailFetch();

    mutable std::mutex lock_;
    int detailFetchCount_ = 0;
    MockInspectorQuerier inner_{false};
};

}  // namespace quillmoor::core
