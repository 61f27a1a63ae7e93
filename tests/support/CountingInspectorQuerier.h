// An inspector querier for tests that counts the questions reaching it, by process and by kind, so a test
// can tell how often the inspector fetched. Its answers are fixed before it is shared: those of the plain
// mock querier unless a test sets others; the overview can instead be made from the asked row. Safe to ask
// from several workers at once.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <utility>

#include "Testing/MockInspectorQuerier.h"

namespace quillmoor::core {

class CountingInspectorQuerier final : public InspectorQuerying {
public:
    enum class Kind { overview, files, network, security, threads };

    CountingInspectorQuerier() {
        MockInspectorQuerier plain(false);
        const ProcessSummary any;
        overview = plain.fetchOverview(any, {});
        files = plain.fetchFiles(any);
        network = plain.fetchNetwork(any);
        security = plain.fetchSecurity(any);
        threads = plain.fetchThreads(any);
    }

    // Questions about files, network, security and threads; the overview is not counted here.
    int detailFetchCount() const { return count([](Kind kind) { return kind != Kind::overview; }); }
    // Every question, the overview's included.
    int fetchCount() const {
        return count([](Kind) { return true; });
    }
    // The questions about one process by kind; a kind never asked about is absent.
    std::map<Kind, int> askedAbout(int32_t pid) const {
        std::lock_guard lock(mutex_);
        std::map<Kind, int> counts;
        for (const auto &[key, n] : asked_) {
            if (key.first == pid) counts[key.second] = n;
        }
        return counts;
    }
    void resetCounts() {
        std::lock_guard lock(mutex_);
        asked_.clear();
    }

    // The answers. Without an overview, the overview is made from the asked row.
    std::optional<CapabilityResult<InspectorOverview>> overview;
    CapabilityResult<std::vector<FileDescriptorRow>> files;
    CapabilityResult<std::vector<NetworkEndpointRow>> network;
    CapabilityResult<SecurityDetail> security;
    CapabilityResult<ThreadInspection> threads;

    CapabilityResult<InspectorOverview> fetchOverview(const ProcessSummary &summary,
                                                      const InspectorQueryContext &context) override {
        note(summary, Kind::overview);
        if (overview) return *overview;
        return {CapabilityState::available(), InspectorOverview::from(summary, context.childCount)};
    }
    CapabilityResult<std::vector<FileDescriptorRow>> fetchFiles(const ProcessSummary &summary) override {
        note(summary, Kind::files);
        return files;
    }
    CapabilityResult<std::vector<NetworkEndpointRow>> fetchNetwork(const ProcessSummary &summary) override {
        note(summary, Kind::network);
        return network;
    }
    CapabilityResult<SecurityDetail> fetchSecurity(const ProcessSummary &summary) override {
        note(summary, Kind::security);
        return security;
    }
    CapabilityResult<ThreadInspection> fetchThreads(const ProcessSummary &summary) override {
        note(summary, Kind::threads);
        return threads;
    }

private:
    void note(const ProcessSummary &summary, Kind kind) {
        std::lock_guard lock(mutex_);
        ++asked_[{summary.identity.pid, kind}];
    }
    template <class Counted>
    int count(Counted counted) const {
        std::lock_guard lock(mutex_);
        int sum = 0;
        for (const auto &[key, n] : asked_) {
            if (counted(key.second)) sum += n;
        }
        return sum;
    }

    mutable std::mutex mutex_;
    std::map<std::pair<int32_t, Kind>, int> asked_;
};

}  // namespace quillmoor::core
