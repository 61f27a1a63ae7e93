// Test instrumentation chosen at start-up: the run mode's poll source, with every poll held while a file
// exists, so a test can start the real program whose first rows come late, as on a loaded machine with many
// processes, and decide when they come.
#pragma once

#include <QString>

#include <memory>

#include "Bridge/TelemetryProviding.h"

namespace quillmoor::appkit {

class HeldPollTelemetry final : public core::TelemetryProviding {
public:
    static constexpr const char *kEnvironmentVariable = "QLM_TEST_POLL_HOLD";

    HeldPollTelemetry(std::shared_ptr<core::TelemetryProviding> source, QString holdFile);

    // Waits, on the polling thread, while the hold file exists, then polls the source.
    core::PollOutcome poll() override;
    void setNetworkSampling(bool enabled) override { source_->setNetworkSampling(enabled); }
    bool providesGpuMetrics() const override { return source_->providesGpuMetrics(); }
    std::optional<core::PollPhaseTiming> lastPollPhaseTiming() const override {
        return source_->lastPollPhaseTiming();
    }
    void recycleRows(std::vector<core::ProcessSummary> storage) override { source_->recycleRows(std::move(storage)); }

private:
    std::shared_ptr<core::TelemetryProviding> source_;
    QString holdFile_;
};

}  // namespace quillmoor::appkit
