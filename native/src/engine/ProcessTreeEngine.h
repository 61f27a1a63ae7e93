// The stateful engine behind the C interface's handle: one poll turns one enumeration into a numbered
// snapshot with CPU shares since the previous poll, network and GPU figures, subtree totals and the
// mutations since the previous snapshot. Its collaborators are injected so tests drive it with fake
// /proc trees, clocks and sources.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>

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
    // Zeros before the first completed poll and once the engine is poisoned.
    PollTiming lastPollTiming() const;
    // The network sampler's state behind the latest poll's figures; disabled when not sampling.
    NetworkSamplerStatus networkStatus() const;

    const EngineConfig &config() const noexcept { return config_; }
    double maxCpuPercent() const noexcept { return maxCpuPercent_; }
    // Samples kept for one identity (for tests); empty when unknown.
    std::deque<MetricSample> metricHistory(const ProcessIdentityKey &identity) const;

    // Tests only: start the version counter elsewhere.
    void setNextVersionForTesting(uint64_t value);

private:
    // A value kept per identity, with the poll that last saw it: what no poll saw is pruned.
    template <typename T>
    struct Seen {
        T value{};
        uint64_t poll = 0;
    };
    template <typename T>
    using ByIdentity = std::unordered_map<ProcessIdentityKey, Seen<T>, ProcessIdentityKeyHash>;

    struct State {
        // The previous poll's records as the next delta compares them: figures only, without texts.
        std::optional<std::vector<ProcessRecord>> previousFigures;
        ByIdentity<uint64_t> cpuTimes;
        std::optional<uint64_t> lastCpuSampleAt;
        ByIdentity<std::deque<MetricSample>> metricHistory;
        uint64_t nextVersion = 0;
        PollTiming lastTiming;
        uint64_t pollCount = 0;                    // raised by every poll that takes the lock
        uint64_t seenStamp = 0;                    // the same, wrapping, for the Seen entries
        std::optional<GpuShareSampler> gpuShares;  // present when a GPU source was given
        NetworkSamplerStatus networkStatus = NetworkSamplerStatus::disabled;
    };

    // `sampledAt`: the monotonic time at which the records were read.
    void applyCpuShares(std::vector<ProcessRecord> &records, uint64_t sampledAt);
    void applyGpuShares(std::vector<ProcessRecord> &records);
    void applyNetworkRates(std::vector<ProcessRecord> &records);
    void recordMetricHistory(const ProcessSnapshot &snapshot);

    EngineConfig config_;
    EngineDependencies deps_;
    const Clock &clock_;
    double maxCpuPercent_;

    mutable std::mutex mutex_;
    bool poisoned_ = false;
    State state_;
};

}  // namespace quillmoor::native
