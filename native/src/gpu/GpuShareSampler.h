// The poll's GPU step: each record's GPU share is the growth of its accumulated GPU time between two
// successful scans, as a percentage of the wall time between them, at most 100.
#pragma once

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include "gpu/GpuTimeSource.h"
#include "model/ProcessRecord.h"
#include "platform/Clock.h"

namespace quillmoor::native {

class GpuShareSampler {
public:
    // Polls faster than this scan only every second time and repeat the last shares in between.
    static constexpr uint64_t kEveryPollIntervalMs = 1000;

    GpuShareSampler(GpuTimeSource &source, const Clock &clock, uint64_t pollingIntervalMs)
        : source_(source), clock_(clock), pollingIntervalMs_(pollingIntervalMs) {}

    // pollCounter: the engine's count of polls, 1 for the first. Writes gpu_percent of every record.
    void apply(std::vector<ProcessRecord> &records, uint64_t pollCounter);

private:
    using NanosMap = std::unordered_map<ProcessIdentityKey, uint64_t, ProcessIdentityKeyHash>;
    using PercentMap = std::unordered_map<ProcessIdentityKey, double, ProcessIdentityKeyHash>;

    void repeatStoredShares(std::vector<ProcessRecord> &records);

    GpuTimeSource &source_;
    const Clock &clock_;
    uint64_t pollingIntervalMs_;

    // Keyed by identity, so a reused pid starts from a fresh baseline instead of a bogus reset.
    NanosMap baselineNanos_;
    PercentMap lastPercent_;
    // When the baselines were scanned; only a successful scan moves it, so a failed attempt never
    // shortens the time the next growth is divided by.
    std::optional<uint64_t> baselineAtNs_;
};

}  // namespace quillmoor::native
