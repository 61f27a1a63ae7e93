/*
 * Puts a counter in front of a mock querier: a detail fetch adds one, then hands its arguments to
 * the mock and returns the mock's answer unchanged. The lock covers the counter alone and is
 * released before the mock is called, so fetches on several threads do not hold each other up.
 */
#include "Testing/CountingInspectorQuerier.h"

namespace quillmoor::core {

int64_t CountingInspectorQuerier::detailFetchCount() const {
    std::lock_guard guard(lock_);
    return detailFetchCount_;
}

void CountingInspectorQuerier::resetCounts() {
    std::lock_guard guard(lock_);
    // A fetch already counted but still running is not counted again after this.
    detailFetchCount_ = 0;
}

void CountingInspectorQuerier::count() {
    std::lock_guard guard(lock_);
    ++detailFetchCount_;
}

CapabilityResult<InspectorOverview> CountingInspectorQuerier::fetchOverview(const ProcessSummary &summary,
                                                                            const InspectorQueryContext &context) {
    return inner_.fetchOverview(summary, context);
}

CapabilityResult<std::vector<FileDescriptorRow>> CountingInspectorQuerier::fetchFiles(const ProcessSummary &summary) {
    // Counted before the answer is known, so a fetch that ends in failure counts too.
    count();
    return inner_.fetchFiles(summary);
}

CapabilityResult<std::vector<NetworkEndpointRow>> CountingInspectorQuerier::fetchNetwork(const ProcessSummary &summary) {
    count();
    return inner_.fetchNetwork(summary);
}

CapabilityResult<SecurityDetail> CountingInspectorQuerier::fetchSecurity(const ProcessSummary &summary) {
    count();
    return inner_.fetchSecurity(summary);
}

CapabilityResult<ThreadInspection> CountingInspectorQuerier::fetchThreads(const ProcessSummary &summary) {
    count();
    return inner_.fetchThreads(summary);
}

}  // namespace quillmoor::core
