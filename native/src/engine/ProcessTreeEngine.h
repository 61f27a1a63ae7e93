// The stateful engine behind the C interface's handle: one poll turns one enumeration into a numbered
// snapshot with CPU shares since the previous poll, network and GPU figures, subtree totals and the
// mutations since the previous snapshot. Its collaborators are injected so tests drive it with fake
// /proc trees, clocks and sources.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "delta/MutationDelta.h"
#include "engine/EngineConfig.h"
#include "engine/ProcessSnapshot.h"
#include "error/Result.h"
#include "gpu/GpuShareSampler.h"
#include "gpu/GpuTimeSource.h"
#include "icons/IconStamper.h"
#include "network/NetworkRateSource.h"
#include "platform/Clock.h"

namespace quillmoor::native {

class ProcessEnumerator;

struct EngineDependencies {
    std::shared_ptr<ProcessEnumerator> enumerator;  // required; shared by every engine in production
    const Clock *clock = nullptr;                   // null: the system clock; must outlive the engine
    uint32_t processorCount = 0;                    // 0: unknown, a CPU share is capped at one processor
    std::shared_ptr<NetworkRateSource> network;     // null: no network figures
    std::unique_ptr<IconStamper> icons;             // null: no icons
    std::shared_ptr<GpuTimeSource> gpu;             // null: every GPU share is 0
};

class ProcessTreeEngine {
public:
    static constexpr const char *kSchema = "quillmoor.native.snapshot.v001";  // 30 characters
    static constexpr const char *kPlatform = "linux";

    ProcessTreeEngine(EngineConfig config, EngineDependencies deps);
    ~ProcessTreeEngine();
    ProcessTreeEngine(const ProcessTreeEngine &) = delete;
    ProcessTreeEngine &operator=(const ProcessTreeEngine &) = delete;

    // One poll with its mutation batch.
    Result<PollResult> poll();
    // One poll; without the delta the batch is absent and the previous snapshot is left alone.
    Result<PollResult> collectSnapshot(bool withDelta);
    // Hands back the records of a poll the caller is done with: the next poll fills them in place,
    // so the program does not map and fault in a few megabytes afresh on every poll.
    void recycle(std::vector<ProcessRecord> records);
    // Zeros before the first completed poll and once the engine is poisoned.
    PollTiming lastPollTiming() const;
    // The network sampler's state behind the latest poll's figures; disabled when not sampling.
    NetworkSamplerStatus networkStatus() const;
    // Whether network figures are sampled (when the configuration has a sampler at all). Any thread;
    // the next poll starts or stops the tool, so the caller never waits for it.
    void setNetworkSampling(bool enabled) noexcept { networkWanted_.store(enabled, std::memory_order_relaxed); }

    const EngineConfig &config() const noexcept { return config_; }
    double maxCpuPercent() const noexcept { return maxCpuPercent_; }
    // The least time a CPU share is measured over. The kernel counts CPU time in ticks of 10 ms, so
    // over less (a catch-up poll just after the loop's) one tick more or less would move a share by
    // 5 points or more: the last share measured stands and the baseline waits for a later poll.
    static constexpr uint64_t kShortestCpuSampleNs = 200'000'000u;

    // Tests only: start the version counter elsewhere.
    void setNextVersionForTesting(uint64_t value);

private:
    // What the engine keeps of one process from poll to poll.
    struct Tracked {
        ProcessIdentityKey identity;
        uint64_t cpuTimeNs = 0;  // the baseline of the next share
        uint64_t sampledAt = 0;  // the monotonic time the baseline was read
        double share = 0.0;      // the last share measured
    };

    struct State {
        // The previous poll's records as the next delta compares them.
        std::optional<std::vector<DeltaFigures>> previousFigures;
        // The latest poll's processes in identity order; ended ones are dropped as each poll merges.
        std::vector<Tracked> tracked;
        uint64_t nextVersion = 0;
        PollTiming lastTiming;
        uint64_t pollCount = 0;                    // raised by every poll that takes the lock
        std::optional<GpuShareSampler> gpuShares;  // present when a GPU source was given
        NetworkSamplerStatus networkStatus = NetworkSamplerStatus::disabled;
        bool networkSampled = false;  // the last poll used the sampler
        std::vector<ProcessRecord> spareRecords;  // handed back by recycle(), for the next poll
    };

    // `sampledAt`: the monotonic time at which the records were read.
    void applyCpuShares(std::vector<ProcessRecord> &records, uint64_t sampledAt);
    void applyGpuShares(std::vector<ProcessRecord> &records);
    void applyNetworkRates(std::vector<ProcessRecord> &records);

    EngineConfig config_;
    EngineDependencies deps_;
    const Clock &clock_;
    double maxCpuPercent_;

    mutable std::mutex mutex_;
    bool poisoned_ = false;
    State state_;
    std::atomic<bool> networkWanted_{true};
};

}  // namespace quillmoor::native
