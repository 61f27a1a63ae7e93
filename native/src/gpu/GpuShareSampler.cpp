/*
 * Turns accumulated GPU time into a percentage for each record of a poll. A scanning poll reads
 * the clock, asks the source for a scan, measures each record's growth against the stored baseline
 * and then replaces baselines, shares and baseline time together. A poll that does not scan writes
 * the stored shares back instead. Both ways rebuild the share map from the records at hand, so
 * processes that have gone drop out of it.
 */
#include "gpu/GpuShareSampler.h"

#include <algorithm>

namespace quillmoor::native {

void GpuShareSampler::apply(std::vector<ProcessRecord> &records, uint64_t pollCounter) {
    // At 500 ms, polls 1, 3 and 5 scan while 2 and 4 repeat; from 1000 ms up, every poll scans.
    const bool scans = pollingIntervalMs_ >= kEveryPollIntervalMs || pollCounter % 2 == 1;
    if (!scans) {
        repeatStoredShares(records);
        return;
    }
    for (ProcessRecord &record : records) record.gpu_percent = 0.0;

    const uint64_t now = clock_.monotonicNanos();
    const uint64_t elapsed = baselineAtNs_ && now > *baselineAtNs_ ? now - *baselineAtNs_ : 0;
    // Without elapsed time there is nothing to divide by, so the records keep the zeros just
    // written and the baselines stay.
    if (baselineAtNs_ && elapsed == 0) return;
    // A failed scan keeps every baseline and stored share; on the first sample it leaves the sampler
    // waiting for one that works, so no history is ever measured against a made-up zero.
    const std::optional<GpuNanosByPid> scan = source_.scanGpuNanosByPid(records);
    if (!scan) return;

    NanosMap baselines;
    PercentMap percents;
    baselines.reserve(records.size());
    percents.reserve(records.size());
    for (ProcessRecord &record : records) {
        const auto found = scan->find(record.pid);
        const uint64_t current = found == scan->end() ? 0 : found->second;
        const ProcessIdentityKey key = record.identity();
        baselines[key] = current;
        if (!baselineAtNs_) continue;
        double share = 0.0;
        // An identity without a baseline shows 0 this time; its time so far was stored above and
        // counts from the next scan on.
        if (const auto previous = baselineNanos_.find(key); previous != baselineNanos_.end()) {
            const uint64_t growth = current > previous->second ? current - previous->second : 0;
            // A growth of 250,000,000 ns over 1,000,000,000 ns gives 25.
            share = std::min(100.0, static_cast<double>(growth) / static_cast<double>(elapsed) * 100.0);
        }
        record.gpu_percent = share;
        percents[key] = share;
    }
    baselineNanos_ = std::move(baselines);
    lastPercent_ = std::move(percents);
    baselineAtNs_ = now;
}

void GpuShareSampler::repeatStoredShares(std::vector<ProcessRecord> &records) {
    PercentMap kept;
    kept.reserve(records.size());
    for (ProcessRecord &record : records) {
        const ProcessIdentityKey key = record.identity();
        const auto found = lastPercent_.find(key);
        const double share = found == lastPercent_.end() ? 0.0 : std::clamp(found->second, 0.0, 100.0);
        record.gpu_percent = share;
        if (found != lastPercent_.end()) kept.emplace(key, found->second);
    }
    lastPercent_ = std::move(kept);
}

}  // namespace quillmoor::native
