#include "engine/ProcessTreeEngine.h"

#include <algorithm>
#include <limits>

#include "delta/MutationDelta.h"
#include "enumeration/ProcessEnumerator.h"
#include "error/PoisonOnUnwind.h"
#include "gpu/GpuTimeSource.h"
#include "icons/IconStamper.h"
#include "network/NetworkRateSource.h"
#include "tree/TreeSynthesis.h"

namespace quillmoor::native {

namespace {

uint64_t microsBetween(uint64_t startNs, uint64_t endNs) noexcept {
    return endNs > startNs ? (endNs - startNs) / 1000u : 0u;
}

// What the delta compares of a record: everything but its texts and children, which it never reads
// and which would cost an allocation each to copy.
ProcessRecord figuresOf(const ProcessRecord &r) {
    ProcessRecord f;
    f.pid = r.pid;
    f.ppid = r.ppid;
    f.uid = r.uid;
    f.status = r.status;
    f.flags = r.flags;
    f.start_time_unix_ms = r.start_time_unix_ms;
    f.rss_bytes = r.rss_bytes;
    f.virtual_bytes = r.virtual_bytes;
    f.cpu_time_ns = r.cpu_time_ns;
    f.thread_count = r.thread_count;
    f.open_files = r.open_files;
    f.nice = r.nice;
    f.priority = r.priority;
    f.cpu_percent = r.cpu_percent;
    f.gpu_percent = r.gpu_percent;
    f.rx_bytes_per_sec = r.rx_bytes_per_sec;
    f.tx_bytes_per_sec = r.tx_bytes_per_sec;
    f.rx_total_bytes = r.rx_total_bytes;
    f.tx_total_bytes = r.tx_total_bytes;
    f.tree_cpu_percent = r.tree_cpu_percent;
    f.tree_gpu_percent = r.tree_gpu_percent;
    f.tree_rss_bytes = r.tree_rss_bytes;
    f.tree_rx_bytes_per_sec = r.tree_rx_bytes_per_sec;
    f.tree_tx_bytes_per_sec = r.tree_tx_bytes_per_sec;
    f.descendant_count = r.descendant_count;
    return f;
}

}  // namespace

ProcessTreeEngine::ProcessTreeEngine(EngineConfig config, EngineDependencies deps)
    : config_(std::move(config)), deps_(std::move(deps)),
      clock_(deps_.clock != nullptr ? *deps_.clock : SystemClock::instance()),
      maxCpuPercent_(deps_.processorCount > 0 ? deps_.processorCount * 100.0 : 100.0) {
    if (config_.metric_history_len == 0) {
        config_.metric_history_len = 1;
    }
    if (deps_.gpu) {
        state_.gpuShares.emplace(*deps_.gpu, clock_, config_.polling_interval_ms);
    }
}

ProcessTreeEngine::~ProcessTreeEngine() {
    if (config_.network_enabled && deps_.network) {
        deps_.network->shutdown();
    }
    if (deps_.icons) {
        deps_.icons->shutdown();
    }
}

Result<PollResult> ProcessTreeEngine::poll() { return collectSnapshot(true); }

Result<PollResult> ProcessTreeEngine::collectSnapshot(bool withDelta) {
    // Enumeration and commit share the one lock: two overlapping polls (a warm-up beside the loop's)
    // then commit in the order they listed, so an older listing never takes the newer version.
    std::lock_guard lock(mutex_);
    if (poisoned_) {
        return ProcessTreeError::lockPoisoned();
    }
    PoisonOnUnwind poisonGuard(poisoned_);
    if (state_.pollCount != std::numeric_limits<uint64_t>::max()) {
        ++state_.pollCount;
    }
    ++state_.seenStamp;

    const uint64_t enumerateStart = clock_.monotonicNanos();
    auto enumerated = deps_.enumerator->enumerate();
    if (!enumerated) {
        return enumerated.error();
    }
    // CPU shares divide by the time between the readings, not between the commits.
    const uint64_t sampledAt = clock_.monotonicNanos();
    std::vector<ProcessRecord> records = std::move(enumerated.value());
    PollTiming timing;
    timing.enumerate_us = microsBetween(enumerateStart, sampledAt);

    if (deps_.icons) {
        deps_.icons->stamp(records);
    }

    const uint64_t enrichStart = clock_.monotonicNanos();
    applyCpuShares(records, sampledAt);
    if (config_.network_enabled && deps_.network) {
        deps_.network->recoverIfStuck(records);
    }
    if (config_.gpu_enabled) {
        applyGpuShares(records);
    }
    if (config_.network_enabled && deps_.network) {
        applyNetworkRates(records);
    }
    timing.cpu_enrich_us = microsBetween(enrichStart, clock_.monotonicNanos());

    if (config_.tree_enabled) {
        const uint64_t treeStart = clock_.monotonicNanos();
        synthesizeTreeAndAggregates(records);
        timing.tree_us = microsBetween(treeStart, clock_.monotonicNanos());
    }

    const uint64_t deltaStart = clock_.monotonicNanos();
    if (state_.nextVersion != std::numeric_limits<uint64_t>::max()) {
        ++state_.nextVersion;
    }
    PollResult result;
    ProcessSnapshot &snapshot = result.snapshot;
    snapshot.schema = kSchema;
    snapshot.platform = kPlatform;
    snapshot.processes = std::move(records);
    snapshot.version = state_.nextVersion;
    snapshot.captured_at_unix_ms = wallMillis(clock_);

    recordMetricHistory(snapshot);

    if (withDelta) {
        MutationBatch batch;
        batch.mutations = computeMutations(state_.previousFigures ? &*state_.previousFigures : nullptr,
                                           snapshot.processes);
        batch.version = snapshot.version;
        result.batch = std::move(batch);
        std::vector<ProcessRecord> figures;
        figures.reserve(snapshot.processes.size());
        for (const ProcessRecord &r : snapshot.processes) {
            figures.push_back(figuresOf(r));
        }
        state_.previousFigures = std::move(figures);
    }

    timing.delta_us = microsBetween(deltaStart, clock_.monotonicNanos());
    state_.lastTiming = timing;
    return result;
}

void ProcessTreeEngine::applyCpuShares(std::vector<ProcessRecord> &records, uint64_t now) {
    const uint64_t poll = state_.seenStamp;
    if (!state_.lastCpuSampleAt) {
        for (ProcessRecord &r : records) {
            r.cpu_percent = 0.0;
            state_.cpuTimes[r.identity()] = {r.cpu_time_ns, poll};
        }
        state_.lastCpuSampleAt = now;
        return;
    }
    const uint64_t elapsed = now > *state_.lastCpuSampleAt ? now - *state_.lastCpuSampleAt : 0u;
    state_.lastCpuSampleAt = now;
    if (elapsed == 0) {
        return;
    }
    for (ProcessRecord &r : records) {
        double share = 0.0;
        auto [it, inserted] = state_.cpuTimes.try_emplace(r.identity(), Seen<uint64_t>{r.cpu_time_ns, poll});
        if (!inserted) {
            const uint64_t before = it->second.value;
            const uint64_t delta = r.cpu_time_ns >= before ? r.cpu_time_ns - before : 0u;
            share = static_cast<double>(delta) / static_cast<double>(elapsed) * 100.0;
            it->second = {r.cpu_time_ns, poll};
        }
        r.cpu_percent = std::clamp(share, 0.0, maxCpuPercent_);
    }
    std::erase_if(state_.cpuTimes, [&](const auto &entry) { return entry.second.poll != poll; });
}

void ProcessTreeEngine::applyGpuShares(std::vector<ProcessRecord> &records) {
    if (state_.gpuShares) {
        state_.gpuShares->apply(records, state_.pollCount);
        return;
    }
    for (ProcessRecord &r : records) {
        r.gpu_percent = 0.0;
    }
}

NetworkSamplerStatus ProcessTreeEngine::networkStatus() const {
    std::lock_guard lock(mutex_);
    return state_.networkStatus;
}

void ProcessTreeEngine::applyNetworkRates(std::vector<ProcessRecord> &records) {
    const NetworkRateMap rates = deps_.network->latestRatesByPid(config_.polling_interval_ms);
    state_.networkStatus = deps_.network->status();
    if (rates.empty()) {
        return;
    }
    for (ProcessRecord &r : records) {
        const auto it = rates.find(r.pid);
        if (it != rates.end()) {
            r.rx_bytes_per_sec = it->second.rx_bytes_per_sec;
            r.tx_bytes_per_sec = it->second.tx_bytes_per_sec;
            r.rx_total_bytes = it->second.rx_total_bytes;
            r.tx_total_bytes = it->second.tx_total_bytes;
        }
    }
}

void ProcessTreeEngine::recordMetricHistory(const ProcessSnapshot &snapshot) {
    const size_t capacity = static_cast<size_t>(std::max<uint64_t>(config_.metric_history_len, 1));
    const uint64_t poll = state_.seenStamp;
    for (const ProcessRecord &r : snapshot.processes) {
        auto &entry = state_.metricHistory[r.identity()];
        entry.poll = poll;
        std::deque<MetricSample> &history = entry.value;
        history.push_back(MetricSample{snapshot.captured_at_unix_ms, r.cpu_percent, r.gpu_percent, r.rss_bytes,
                                       r.rx_bytes_per_sec, r.tx_bytes_per_sec});
        while (history.size() > capacity) {
            history.pop_front();
        }
    }
    std::erase_if(state_.metricHistory, [&](const auto &entry) { return entry.second.poll != poll; });
}

PollTiming ProcessTreeEngine::lastPollTiming() const {
    std::lock_guard lock(mutex_);
    return poisoned_ ? PollTiming{} : state_.lastTiming;
}

std::deque<MetricSample> ProcessTreeEngine::metricHistory(const ProcessIdentityKey &identity) const {
    std::lock_guard lock(mutex_);
    const auto it = state_.metricHistory.find(identity);
    return it == state_.metricHistory.end() ? std::deque<MetricSample>{} : it->second.value;
}

void ProcessTreeEngine::setNextVersionForTesting(uint64_t value) {
    std::lock_guard lock(mutex_);
    state_.nextVersion = value;
}

}  // namespace quillmoor::native
