// The engine client: owns one native engine and turns each poll's batch into a process snapshot.
#pragma once

#include <mutex>
#include <optional>
#include <vector>

#include "Bridge/QlmEngineApi.h"
#include "Bridge/QlmFFIProcessLayout.h"
#include "Bridge/TelemetryProviding.h"
#include "Instrumentation/PollPhaseTiming.h"

namespace quillmoor::core {

class NativeCoreClient final : public TelemetryProviding {
public:
    // Creation never fails: without an engine every poll reports engineUnavailable.
    explicit NativeCoreClient(const QlmEngineConfig &config, QlmEngineApi &api = QlmEngineApi::native());
    ~NativeCoreClient() override;
    NativeCoreClient(const NativeCoreClient &) = delete;
    NativeCoreClient &operator=(const NativeCoreClient &) = delete;

    PollOutcome poll() override;
    void setNetworkSampling(bool enabled) override;
    // The same poll with the client's own error type.
    std::optional<NativeCoreError> pollInto(ProcessSnapshot &out);

    std::optional<PollPhaseTiming> lastPollPhaseTiming() const override;
    void recycleRows(std::vector<ProcessSummary> storage) override;
    bool providesGpuMetrics() const override { return gpuMetricsAvailable(); }
    bool hasEngine() const { return engine_ != nullptr; }

    // Whether the library measures per-process GPU time here; needs no engine.
    static bool gpuMetricsAvailable();

    static QlmEngineConfig makeConfig(uint32_t pollingIntervalMs, uint32_t metricHistoryLen) {
        return {pollingIntervalMs, metricHistoryLen};
    }

private:
    QlmEngineApi &api_;
    QlmEngine *engine_ = nullptr;
    // A warm-up poll may overlap the loop's poll, and the diagnostics read from the main thread.
    mutable std::mutex timingMutex_;
    std::optional<PollPhaseTiming> lastPollPhaseTiming_;
    // The last poll's texts in its record order, ascending pid as the engine lists processes, so the
    // next poll finds them by walking alongside its own records; the second list keeps its capacity
    // from poll to poll. A poll that overlaps another waits for it here.
    struct KnownTexts {
        ProcessIdentity identity;
        QlmFFIDecoder::RowTexts texts;
    };
    std::mutex textsMutex_;
    std::vector<KnownTexts> lastTexts_;
    std::vector<KnownTexts> nextTexts_;
    // The rows' storage of a snapshot already taken in. The row vector is megabytes at thousands of
    // processes: allocated afresh, each poll would map and fault in new pages. Its own lock, as it comes
    // back from the thread that took the snapshot while the next poll may run.
    std::mutex spareRowsMutex_;
    std::vector<ProcessSummary> spareRows_;
};

}  // namespace quillmoor::core
