/*
 * Runs each poll as one fixed sequence under a single lock: list the processes, stamp icons, write
 * CPU, network and GPU figures into the records, build the tree, then number the snapshot and
 * compare it with the figures kept from earlier. Each step edits the same record vector, which
 * finally moves into the result. What must last between polls, such as CPU baselines, the version
 * and the delta's figures, lives in state_. A caller may return the vector through recycle() for
 * the next enumeration to fill.
 */
#include "engine/ProcessTreeEngine.h"

#include <algorithm>
#include <limits>

#include "delta/MutationDelta.h"
#include "enumeration/ProcessEnumerator.h"
#include "error/PoisonOnUnwind.h"
#include "gpu/GpuTimeSource.h"
#include "icons/IconStamper.h"
#include "model/IdentityOrder.h"
#include "network/NetworkRateSource.h"
#include "tree/TreeSynthesis.h"

namespace quillmoor::native {

namespace {

// Whole microseconds, rounded down: 2,500 ns gives 2. An end at or before the start gives 0, where
// the unsigned subtraction could wrap to a huge duration.
uint64_t microsBetween(uint64_t startNs, uint64_t endNs) noexcept {
    return endNs > startNs ? (endNs - startNs) / 1000u : 0u;
}

}  // namespace

// Members initialise in declaration order, so clock_ and maxCpuPercent_ must stay declared after
// deps_: they read the member, not the moved-from parameter. Eight processors give a ceiling of
// 800.0.
ProcessTreeEngine::ProcessTreeEngine(EngineConfig config, EngineDependencies deps)
    : config_(std::move(config)), deps_(std::move(deps)),
      clock_(deps_.clock != nullptr ? *deps_.clock : SystemClock::instance()),
      maxCpuPercent_(deps_.processorCount > 0 ? deps_.processorCount * 100.0 : 100.0) {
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
    // Counted before enumerating, so a failed poll counts too; at the maximum it stays put rather
    // than wrapping to 0.
    if (state_.pollCount != std::numeric_limits<uint64_t>::max()) {
        ++state_.pollCount;
    }

    const uint64_t enumerateStart = clock_.monotonicNanos();
    auto enumerated = deps_.enumerator->enumerate(std::move(state_.spareRecords));
    // A failure leaves here before the CPU baselines, version, delta figures and last timing
    // change, so the next successful poll measures from the last good one.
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
    const bool network = config_.network_enabled && deps_.network && networkWanted_.load(std::memory_order_relaxed);
    // networkSampled is set only when deps_.network exists, so no null test is needed here. It is
    // cleared just below, which makes this stop happen once per switch-off.
    if (!network && state_.networkSampled) {
        // Turned off: the tool stops now rather than running for figures nobody shows.
        deps_.network->shutdown();
        state_.networkStatus = NetworkSamplerStatus::disabled;
    }
    state_.networkSampled = network;
    if (network) {
        deps_.network->recoverIfStuck(records);
    }
    if (config_.gpu_enabled) {
        applyGpuShares(records);
    }
    if (network) {
        applyNetworkRates(records);
    }
    timing.cpu_enrich_us = microsBetween(enrichStart, clock_.monotonicNanos());

    if (config_.tree_enabled) {
        // Comes after the figures are filled in, so that totals are built from this poll's values.
        const uint64_t treeStart = clock_.monotonicNanos();
        synthesizeTreeAndAggregates(records);
        timing.tree_us = microsBetween(treeStart, clock_.monotonicNanos());
    }

    const uint64_t deltaStart = clock_.monotonicNanos();
    // The counter starts at 0, so the first snapshot is version 1. At the maximum it stops, and
    // later snapshots repeat that number.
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

    // The figures are replaced only after the comparison has used them. If version 5 is taken
    // without a delta between 4 and 6, the batch of 6 covers every change since 4.
    if (withDelta) {
        MutationBatch batch;
        batch.mutations = computeMutationsSince(state_.previousFigures ? &*state_.previousFigures : nullptr,
                                                snapshot.processes);
        batch.version = snapshot.version;
        result.batch = std::move(batch);
        state_.previousFigures = deltaFiguresOf(snapshot.processes);
    }

    timing.delta_us = microsBetween(deltaStart, clock_.monotonicNanos());
    state_.lastTiming = timing;
    return result;
}

void ProcessTreeEngine::applyCpuShares(std::vector<ProcessRecord> &records, uint64_t now) {
    // The previous poll's processes and this poll's records, both in identity order, are merged.
    std::vector<Tracked> tracked;
    tracked.reserve(records.size());
    auto previous = state_.tracked.begin();
    for (const ProcessRecord *ordered : inIdentityOrder(records)) {
        // The pointer's offset from data() recovers the index, giving a writable record while the
        // vector keeps its enumeration order.
        ProcessRecord &r = records[static_cast<size_t>(ordered - records.data())];
        const ProcessIdentityKey identity = r.identity();
        // Skips processes that have ended. Both sequences ascend by identity, so this iterator
        // never needs to go back.
        while (previous != state_.tracked.end() && identityBefore(previous->identity, identity)) {
            ++previous;
        }
        const bool known = previous != state_.tracked.end() && previous->identity == identity;
        // A process met for the first time shows 0 until a share can be measured from this baseline.
        Tracked &entry = tracked.emplace_back(known ? std::move(*previous) : Tracked{identity, r.cpu_time_ns, now});
        const uint64_t elapsed = now > entry.sampledAt ? now - entry.sampledAt : 0u;
        // With polls at 1,000, 1,100 and 2,000 ms, the second keeps the old share and baseline,
        // and the third measures over the full 1,000 ms. There, 250 ms of added CPU time gives
        // 25.0.
        if (known && elapsed >= kShortestCpuSampleNs) {
            const uint64_t delta = r.cpu_time_ns >= entry.cpuTimeNs ? r.cpu_time_ns - entry.cpuTimeNs : 0u;
            const double share = static_cast<double>(delta) / static_cast<double>(elapsed) * 100.0;
            entry.share = std::clamp(share, 0.0, maxCpuPercent_);
            entry.cpuTimeNs = r.cpu_time_ns;
            entry.sampledAt = now;
        }
        r.cpu_percent = entry.share;
    }
    state_.tracked = std::move(tracked);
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
    // Rates are matched by pid alone. A record whose pid has no entry keeps the network figures it
    // arrived with, as do all records when the map is empty.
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

void ProcessTreeEngine::recycle(std::vector<ProcessRecord> records) {
    std::lock_guard lock(mutex_);
    // Keeps the larger buffer; a smaller one is freed on return. The lock matters because a poll
    // moves spareRecords out.
    if (records.capacity() > state_.spareRecords.capacity()) {
        state_.spareRecords = std::move(records);
    }
}

PollTiming ProcessTreeEngine::lastPollTiming() const {
    // Waits for a running poll, which holds this lock until it returns.
    std::lock_guard lock(mutex_);
    return poisoned_ ? PollTiming{} : state_.lastTiming;
}

void ProcessTreeEngine::setNextVersionForTesting(uint64_t value) {
    std::lock_guard lock(mutex_);
    // The next poll increments first: setting 41 makes its snapshot version 42.
    state_.nextVersion = value;
}

}  // namespace quillmoor::native
