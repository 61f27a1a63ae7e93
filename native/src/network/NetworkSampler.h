// The network sampler: runs the network tool as one long-lived child, reads its samples on a
// thread of its own and turns them into per-pid rates. It restarts the tool when it exits, when
// the polling interval's whole seconds change, when samples stop coming and when it runs hot.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "network/NetworkRateSource.h"
#include "network/NetworkRateTracker.h"
#include "network/NetworkStreamReader.h"
#include "network/NetworkToolLauncher.h"
#include "platform/Clock.h"
#include "platform/ProcFs.h"

namespace quillmoor::native {

class NetworkSampler final : public NetworkRateSource {
public:
    // Consecutive hot polls after which the tool is restarted, and what counts as hot.
    static constexpr uint32_t kHotPollLimit = 5;
    static constexpr double kHotCpuPercent = 80.0;

    // `procRoot`: where the command line of a hot process that may be the tool is read.
    NetworkSampler(std::string toolPath, NetworkToolLauncher &launcher, const Clock &clock,
                   std::string procRoot = "/proc");
    ~NetworkSampler() override;
    NetworkSampler(const NetworkSampler &) = delete;
    NetworkSampler &operator=(const NetworkSampler &) = delete;

    NetworkRateMap latestRatesByPid(uint64_t polling_interval_ms) override;
    void recoverIfStuck(const std::vector<ProcessRecord> &records) override;
    void shutdown() override;
    NetworkSamplerStatus status() const override;
    // Samples turned into rates since the program started, for diagnostics.
    uint64_t samplesTaken() const;

    // The one sampler of the program, running the tool found for it; every engine shares it.
    static std::shared_ptr<NetworkSampler> shared();

    // The tool's interval for a polling interval: whole seconds, at least one.
    static uint64_t intervalSeconds(uint64_t pollingIntervalMs) noexcept;
    // How long a stream may go without a sample before it is restarted.
    static uint64_t stallLimitMs(uint64_t intervalSeconds) noexcept;

private:
    bool startStream(uint64_t intervalSeconds);
    void stopStream();
    // Remembers why a stream that is being replaced never produced anything.
    void noteStreamEnd();
    NetworkSamplerStatus streamStatus() const;
    // Whether a process runs the tool, its command line read only when its name and path do not say.
    bool runsTool(const ProcessRecord &record) const;

    mutable std::mutex mutex_;
    const std::string toolPath_;
    const std::string toolName_;
    NetworkToolLauncher &launcher_;
    const Clock &clock_;
    const ProcFs procFs_;

    std::optional<uint64_t> streamInterval_;
    std::optional<uint64_t> streamStartMs_;
    std::optional<uint64_t> lastSampleMs_;
    std::unique_ptr<NetworkToolProcess> child_;
    std::unique_ptr<NetworkStreamReader> reader_;  // declared after child_: destroyed (joined) first
    NetworkRateTracker tracker_;
    uint32_t hotCounter_ = 0;
    uint64_t samplesTaken_ = 0;
    NetworkSamplerStatus status_ = NetworkSamplerStatus::disabled;
    // The failure of the previous stream, shown until the current one proves healthy.
    std::optional<NetworkSamplerStatus> carriedFailure_;
};

}  // namespace quillmoor::native
