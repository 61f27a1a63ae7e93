/*
 * Counts detail requests and passes them on to an inner mock, whose answers it returns unchanged.
 * The count is the only state that changes, and each access to it takes the lock.
 */
#include "Testing/CountingInspectorQuerier.h"

namespace quillmoor::core {

int CountingInspectorQuerier::detailFetchCount() const {
    const std::lock_guard guard(lock_);
    return detailFetchCount_;
}

// A fetch running at the same time is counted either before the reset, and lost, or after it, and
// kept.
void CountingInspectorQuerier::resetCounts() {
    const std::lock_guard guard(lock_);
    detailFetchCount_ = 0;
}

void CountingInspectorQuerier::countDetailFetch() {
    // Held for the increment only, so parallel fetches do not wait for each other's answers.
    const std::lock_guard guard(lock_);
    ++detailFetchCount_;
}

// The inner mock's answers never change after construction, so they are read without the lock.

CapabilityResult<InspectorOverview> CountingInspectorQuerier::fetchOverview(const ProcessSummary &summary,
                                                                            const InspectorQueryContext &context) {
    return inner_.fetchOverview(summary, context);
}

CapabilityResult<std::vector<FileDescriptorRow>> CountingInspectorQuerier::fetchFiles(const ProcessSummary &summary) {
    // Counted before the answer is made, so whoever has the answer also finds it in the count.
    countDetailFetch();
    return inner_.fetchFiles(summary);
}

CapabilityResult<std::vector<NetworkEndpointRow>> CountingInspectorQuerier::fetchNetwork(const ProcessSummary &summary) {
    countDetailFetch();
    return inner_.fetchNetwork(summary);
}

CapabilityResult<SecurityDetail> CountingInspectorQuerier::fetchSecurity(const ProcessSummary &summary) {
    countDetailFetch();
    return inner_.fetchSecurity(summary);
}

CapabilityResult<ThreadInspection> CountingInspectorQuerier::fetchThreads(const ProcessSummary &summary) {
    countDetailFetch();
    return inner_.fetchThreads(summary);
}

}  // namespace quillmoor::core
