// Network throughput types: status raw texts and the diagnostics' optional keys.
#include <gtest/gtest.h>

#include <cmath>

#include "Model/NetworkThroughputDiagnostics.h"
#include "Model/NetworkThroughputStatus.h"
#include "Model/NetworkFigures.h"
#include "Model/ProcessNetworkMetrics.h"
#include "Model/ProcessNetworkSnapshot.h"

namespace quillmoor::core {
namespace {

TEST(NetworkThroughputStatus, ConvertsExactRawTextsOnly) {
    // Matching is case-sensitive and covers the whole text: "Throttled" fails, and so does
    // "unavailable", which is only the beginning of a name such as `unavailableParseFailed`.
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
    // An unset optional is left out altogether and not written as null, and the decoder reads the
    // missing key back as unset.
    EXPECT_FALSE(written.value->contains("lastPublicError"));
    EXPECT_FALSE(written.value->contains("lastSampleDurationMs"));
    EXPECT_EQ(*decodeJson<NetworkThroughputDiagnostics>(*written.value).value, d);

    d.lastSampleDurationMs = 12;
    d.lastPublicError = QStringLiteral("tool missing");
    // With both optional fields set, they have to come back with their values for the two structs
    // to be equal.
    EXPECT_EQ(*decodeJson<NetworkThroughputDiagnostics>(*encodeJson(d).value).value, d);

    // `written` was made before the optional fields were set, so the erased `timeoutCount` is the
    // one required key missing and the only reason for the refusal.
    auto withoutTimeouts = *written.value;
    withoutTimeouts.erase("timeoutCount");
    EXPECT_FALSE(decodeJson<NetworkThroughputDiagnostics>(withoutTimeouts));
}

TEST(ProcessNetworkMetrics, RoundTripsAndRejectsMissingKeys) {
    // In order: received and sent rate, received and sent total, and the approximate flag. The
    // rates are floating point, the totals 64-bit integers.
    const ProcessNetworkMetrics m{100.5, 2, 1ULL << 60, 7, true};
    EXPECT_EQ(*decodeJson<ProcessNetworkMetrics>(*encodeJson(m).value).value, m);
    auto j = *encodeJson(m).value;
    // The flag is required too: a missing `approximate` is refused rather than read as false.
    j.erase("approximate");
    EXPECT_FALSE(decodeJson<ProcessNetworkMetrics>(j));
}

// Stored documents and the automation outputs carry these texts; the key names and number forms are pinned.
TEST(NetworkFigures, WriteFixedTextsAndReadThemBack) {
    // The two tree rates, 3.25 and 4, sit between the own rates and the totals in this positional
    // list.
    const ProcessNetworkSnapshot row{1.5, 2, 3.25, 4, 1ULL << 60, 7, true};
    // The keys come out in alphabetical order, as nlohmann's default object sorts them. A rate of
    // 2 is written as 2.0 because it is a double, while the total of 2^60 keeps all its digits as
    // an integer.
    const std::string rowText = encodeJson(row).value->dump();
    EXPECT_EQ(rowText, "{\"approximate\":true,\"receivedBytesPerSecond\":1.5,\"sentBytesPerSecond\":2.0,"
                       "\"totalReceivedBytes\":1152921504606846976,\"totalSentBytes\":7,"
                       "\"treeReceivedBytesPerSecond\":3.25,\"treeSentBytesPerSecond\":4.0}");
    EXPECT_EQ(*decodeJsonText<ProcessNetworkSnapshot>(rowText).value, row);

    // `ownMetrics` drops the two tree rates and keeps the other five figures; `rowFigures` takes
    // those rates as arguments and must rebuild exactly the same row.
    const ProcessNetworkMetrics own = ownMetrics(row);
    const std::string ownText = encodeJson(own).value->dump();
    EXPECT_EQ(ownText, "{\"approximate\":true,\"receivedBytesPerSecond\":1.5,\"sentBytesPerSecond\":2.0,"
                       "\"totalReceivedBytes\":1152921504606846976,\"totalSentBytes\":7}");
    EXPECT_EQ(rowFigures(own, 3.25, 4), row);

    auto withoutTreeRate = *encodeJson(row).value;
    withoutTreeRate.erase("treeSentBytesPerSecond");
    EXPECT_FALSE(decodeJson<ProcessNetworkSnapshot>(withoutTreeRate));
    // JSON has no NaN and nlohmann would dump it as null, so the encoder has to report a failure
    // instead.
    EXPECT_FALSE(encodeJson(ProcessNetworkSnapshot{.treeReceivedBytesPerSecond = std::nan("")}));
}

}  // namespace
}  // namespace quillmoor::core
