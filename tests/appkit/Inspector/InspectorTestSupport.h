// Fakes shared by the inspector tests: a querier that counts its calls and answers from fixed results,
// and a store that runs its fetches inline.
#pragma once

#include <QCoreApplication>

#include <atomic>
#include <memory>

#include "Inspection/InspectorQuerying.h"
#include "Inspection/InspectorStore.h"

namespace quillmoor::appkit::testing {

class CountingQuerier final : public core::InspectorQuerying {
public:
    core::CapabilityResult<core::InspectorOverview> fetchOverview(const core::ProcessSummary &summary,
                                                                  const core::InspectorQueryContext &context) override {
        ++calls;
        return {core::CapabilityState::available(), core::InspectorOverview::from(summary, context.childCount)};
    }
    core::CapabilityResult<std::vector<core::FileDescriptorRow>> fetchFiles(const core::ProcessSummary &) override {
        ++calls;
        return files;
    }
    core::CapabilityResult<std::vector<core::NetworkEndpointRow>> fetchNetwork(const core::ProcessSummary &) override {
        ++calls;
        return network;
    }
    core::CapabilityResult<core::SecurityDetail> fetchSecurity(const core::ProcessSummary &) override {
        ++calls;
        return security;
    }
    core::CapabilityResult<core::ThreadInspection> fetchThreads(const core::ProcessSummary &) override {
        ++calls;
        return threads;
    }

    std::atomic<int> calls{0};
    core::CapabilityResult<std::vector<core::FileDescriptorRow>> files{core::CapabilityState::available(), {{}}};
    core::CapabilityResult<std::vector<core::NetworkEndpointRow>> network{core::CapabilityState::available(), {{}}};
    core::CapabilityResult<core::SecurityDetail> security{core::CapabilityState::available(), core::SecurityDetail{}};
    core::CapabilityResult<core::ThreadInspection> threads{core::CapabilityState::available(), core::ThreadInspection{}};
};

inline core::InspectorStore::Executor inlineExecutor() {
    return [](std::function<void()> job) { job(); };
}

// Delivers the answers the inline fetches posted to the store.
inline void settle() { QCoreApplication::sendPostedEvents(); }

inline core::ProcessSummary summaryOf(int32_t pid, uint64_t startTimeUnixMs = 1000, QString name = {}) {
    return core::ProcessSummary::make({.identity = {pid, startTimeUnixMs},
                                       .ppid = 1,
                                       .status = core::ProcessStatus::running,
                                       .name = name.isEmpty() ? QStringLiteral("proc%1").arg(pid) : name});
}

}  // namespace quillmoor::appkit::testing
