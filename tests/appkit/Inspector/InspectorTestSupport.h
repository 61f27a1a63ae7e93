// Fakes shared by the inspector tests: a querier that counts its calls and answers from fixed results,
// and a store that runs its fetches inline.
#pragma once

#include <QCoreApplication>

#include <memory>

#include "CountingInspectorQuerier.h"
#include "Inspection/InspectorStore.h"

namespace quillmoor::appkit::testing {

// A counting querier whose overview is made from the asked row and whose other answers are plain values.
inline std::shared_ptr<core::CountingInspectorQuerier> countingQuerier() {
    auto querier = std::make_shared<core::CountingInspectorQuerier>();
    querier->overview.reset();
    querier->files = {core::CapabilityState::available(), {{}}};
    querier->network = {core::CapabilityState::available(), {{}}};
    querier->security = {core::CapabilityState::available(), core::SecurityDetail{}};
    querier->threads = {core::CapabilityState::available(), core::ThreadInspection{}};
    return querier;
}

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
