// Network throughput types: status raw texts and the diagnostics' optional keys.
#include <gtest/gtest.h>

#include "Model/NetworkThroughputDiagnostics.h"
#include "Model/NetworkThroughputStatus.h"
#include "Model/ProcessNetworkMetrics.h"

namespace quillmoor::core {
namespace {

TEST(NetworkThroughputStatus, ConvertsExactRawTextsOnly) {
    EXPECT_EQ(networkThroughputStatusFromRaw("throttled"), NetworkThroughputStatus::throttled);
    EXPECT_FALSE(networkThroughputStatusFromRaw("Throttled"));
    EXPECT_FALSE(networkThroughputStatusFromRaw("unavailable"));
    for (auto s : {NetworkThroughputStatus::disabled, NetworkThroughputStatus::unavailableParseFailed}) {
        EXPECT_EQ(*decodeJson<NetworkThroughputStatus>(*encodeJson(s).value).value, s);
    }
}

TEST(NetworkThroughputDiagnostics, OptionalKeysAreLeftOutAndRequiredOnesEnforced) {
    NetworkThroughputDiagnostics d;
    d.samplerMode = QStringLiteral("lumenvale");
    d.timeoutCount = 3;
    const auto written = encodeJson(d);
    ASSERT_TRUE(written);
    EXPECT_FALSE(written.value->contains("lastPublicError"));
    EXPECT_FALSE(written.value->contains("lastSampleDurationMs"));
    EXPECT_EQ(*decodeJson<NetworkThroughputDiagnostics>(*written.value).value, d);

    d.lastSampleDurationMs = 12;
    d.lastPublicError = QStringLiteral("tool missing");
    EXPECT_EQ(*decodeJson<NetworkThroughputDiagnostics>(*encodeJson(d).value).value, d);

    auto withoutTimeouts = *written.value;
    withoutTimeouts.erase("timeoutCount");
    EXPECT_FALSE(decodeJson<NetworkThroughputDiagnostics>(withoutTimeouts));
}

TEST(ProcessNetworkMetrics, RoundTripsAndRejectsMissingKeys) {
    const ProcessNetworkMetrics m{100.5, 2, 1ULL << 60, 7, true};
    EXPECT_EQ(*decodeJson<ProcessNetworkMetrics>(*encodeJson(m).value).value, m);
    auto j = *encodeJson(m).value;
    j.erase("approximate");
    EXPECT_FALSE(decodeJson<ProcessNetworkMetrics>(j));
}

}  // namespace
}  // namespace quillmoor::core
