// JSON form of process rows and identities: defaults, strict rejection, round trips and encoding failures.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Model/PinnedProcessRef.h"
#include "Model/ProcessSummary.h"

namespace quillmoor::core {
namespace {

// Holds the eight required keys and nothing else. Each call parses a new object, so a test may
// change its copy freely.
nlohmann::json minimalRow() {
    return nlohmann::json::parse(R"({"identity":{"pid":42,"startTimeUnixMs":1000},"ppid":1,"uid":501,
        "status":1,"flags":0,"cpuPercent":12.5,"rssBytes":4096,"name":"worker"})");
}

// The four rates come first, own before tree, followed by the two totals and the approximate flag.
ProcessNetworkSnapshot network() { return {1.5, 2.5, 3.5, 4.5, 10, 20, false}; }

TEST(ProcessSummaryJson, MinimalRowTakesTheDefaultsAndWritesFifteenKeys) {
    const auto read = decodeJson<ProcessSummary>(minimalRow());
    // Stops before the dereference below, since a failed read has no value, and prints the
    // decoder's error.
    ASSERT_TRUE(read) << read.error;
    const ProcessSummary &s = *read.value;
    EXPECT_EQ(s.identity, (ProcessIdentity{42, 1000}));
    EXPECT_EQ(s.status, ProcessStatus::sleeping);
    EXPECT_EQ(s.gpuPercent, 0.0);
    // A missing tree figure takes the row's own figure: 12.5 percent CPU here and 4096 bytes for
    // the memory below.
    EXPECT_EQ(s.treeCPUPercent, 12.5);
    EXPECT_EQ(s.treeGPUPercent, 0.0);
    EXPECT_EQ(s.treeRSSBytes, 4096u);
    EXPECT_EQ(s.descendantCount, 0);
    EXPECT_TRUE(s.executablePath.isEmpty());
    EXPECT_TRUE(s.appBundlePath.isEmpty());
    EXPECT_FALSE(s.iconURI);
    EXPECT_FALSE(s.network);

    const auto written = encodeJson(s);
    ASSERT_TRUE(written) << written.error;
    // Defaults are written out: eight keys came in and fifteen go out. Only the icon and the
    // network record are left out when unset.
    EXPECT_EQ(written.value->size(), 15u);
    EXPECT_FALSE(written.value->contains("iconURI"));
    EXPECT_FALSE(written.value->contains("network"));
}

TEST(ProcessSummaryJson, TreeGpuDefaultsToTheGpuShareAfterItsOwnDefault) {
    auto j = minimalRow();
    // The tree share must be filled in after `gpuPercent` has been read or defaulted. Here it
    // becomes 3.0; in the minimal row, where both keys are missing, it becomes 0.0.
    j["gpuPercent"] = 3.0;
    const auto read = decodeJson<ProcessSummary>(j);
    ASSERT_TRUE(read);
    EXPECT_EQ(read.value->treeGPUPercent, 3.0);
}

TEST(ProcessSummaryJson, RejectsWhatDoesNotFitAndIgnoresUnknownKeys) {
    // One changed key in an otherwise valid row, so the outcome depends on that key alone.
    struct Case {
        const char *what;
        const char *key;
        nlohmann::json value;  // discarded json = remove the key
        bool readable;
    };
    // A discarded value serves as the marker for removal because null is itself a tested input: a
    // key set to null and a missing key are separate cases.
    const nlohmann::json remove = nlohmann::json(nlohmann::json::value_t::discarded);
    // The numeric limits sit right at the edge: 4294967296 is 2^32, one above the largest 32-bit
    // uid, and 2147483648 is 2^31, one above the largest pid. 18446744073709551615 is 2^64 - 1 and
    // must be accepted as an integer. Status 4 is the last known case, so 5 fails. Null in an
    // optional key is readable, null in a required one is not.
    const std::vector<Case> cases = {
        {"unknown key", "somethingNew", 1, true},
        {"status above the cases", "status", 5, false},
        {"status unknown", "status", 4, true},
        {"negative uid", "uid", -1, false},
        {"uid above 32 bits", "uid", 4294967296ULL, false},
        {"pid above 2^31-1", "ppid", 2147483648LL, false},
        {"negative rss", "rssBytes", -4096, false},
        {"rss above 2^53 reads exactly", "rssBytes", 18446744073709551615ULL, true},
        {"text where a number belongs", "cpuPercent", "12.5", false},
        {"float where an integer belongs", "flags", 1.5, false},
        {"null required key", "name", nullptr, false},
        {"null optional key", "gpuPercent", nullptr, true},
        {"missing required key", "flags", remove, false},
        {"missing optional key", "descendantCount", remove, true},
        {"number where an object belongs", "identity", 42, false},
        {"nested record missing a key", "identity", {{"pid", 42}}, false},
        {"network without approximate", "network",
         {{"receivedBytesPerSecond", 1}, {"sentBytesPerSecond", 1}, {"treeReceivedBytesPerSecond", 1},
          {"treeSentBytesPerSecond", 1}, {"totalReceivedBytes", 1}, {"totalSentBytes", 1}},
         false},
        {"network with negative total", "network",
         {{"receivedBytesPerSecond", 1}, {"sentBytesPerSecond", 1}, {"treeReceivedBytesPerSecond", 1},
          {"treeSentBytesPerSecond", 1}, {"totalReceivedBytes", -1}, {"totalSentBytes", 1}, {"approximate", false}},
         false},
    };
    for (const auto &c : cases) {
        // Starts from a fresh row each time, so no change carries over into the next case.
        auto j = minimalRow();
        if (c.value.is_discarded()) {
            j.erase(c.key);
        } else {
            j[c.key] = c.value;
        }
        const auto read = decodeJson<ProcessSummary>(j);
        EXPECT_EQ(static_cast<bool>(read), c.readable) << c.what << ": " << read.error;
    }
    // Valid JSON of the wrong shape and text that is no JSON at all both come back as a failed
    // result, not as an exception.
    EXPECT_FALSE(decodeJson<ProcessSummary>(nlohmann::json::array()));
    EXPECT_FALSE(decodeJsonText<ProcessSummary>("{not json"));
}

TEST(ProcessSummaryJson, FullRowRoundTripsExactly) {
    // Picks values that a careless conversion would damage: 9007199254740993 is 2^53 + 1, which a
    // double cannot hold, the start time is the largest 64-bit number, and pid and ppid are
    // negative. The name contains characters outside ASCII.
    const ProcessSummary s = ProcessSummary::make({.identity = {-7, 18446744073709551615ULL},
                                                   .ppid = -1,
                                                   .uid = 4294967295u,
                                                   .status = ProcessStatus::zombie,
                                                   .flags = 0x80000,
                                                   .kernelThread = true,
                                                   .cpuPercent = 0.1,
                                                   .gpuPercent = 1e-300,
                                                   .rssBytes = 9007199254740993ULL,
                                                   .treeCPUPercent = 123.456789,
                                                   .descendantCount = 3,
                                                   .name = QStringLiteral("Grüße ✓"),
                                                   .executablePath = QStringLiteral("/usr/bin/x"),
                                                   .appBundlePath = QStringLiteral("/usr/share/applications/x.desktop"),
                                                   .iconURI = QStringLiteral("file:///tmp/x.png"),
                                                   .network = network()});
    const auto written = encodeJson(s);
    ASSERT_TRUE(written) << written.error;
    // Goes through the dumped text and not the JSON value, so the printing and parsing of 0.1 and
    // 1e-300 are part of the round trip.
    const auto read = decodeJsonText<ProcessSummary>(written.value->dump());
    ASSERT_TRUE(read) << read.error;
    EXPECT_EQ(*read.value, s);
}

TEST(ProcessSummaryJson, NonFiniteFiguresFailTheWriteInsteadOfWritingNull) {
    struct Case {
        const char *what;
        // A plain function pointer is enough because none of the lambdas captures anything.
        void (*spoil)(ProcessSummary &);
    };
    // Covers an own figure, a tree figure and a rate inside the nested network record, since each
    // of them must be able to fail the whole write.
    const std::vector<Case> cases = {
        {"cpu NaN", [](ProcessSummary &s) { s.cpuPercent = std::nan(""); }},
        {"tree gpu infinite", [](ProcessSummary &s) { s.treeGPUPercent = std::numeric_limits<double>::infinity(); }},
        {"network rate NaN", [](ProcessSummary &s) { s.network = ProcessNetworkSnapshot{std::nan(""), 0, 0, 0, 0, 0, true}; }},
    };
    for (const auto &c : cases) {
        // Spoils a newly decoded row, so each case has exactly one bad figure.
        ProcessSummary s = *decodeJson<ProcessSummary>(minimalRow()).value;
        c.spoil(s);
        const auto written = encodeJson(s);
        EXPECT_FALSE(written) << c.what;
        // A failed write must also say why; an empty error text would leave the caller without a
        // reason.
        EXPECT_FALSE(written.error.empty()) << c.what;
    }
}

TEST(ProcessSummaryJson, PinAndIdentityShareOneForm) {
    const PinnedProcessRef pin{301, 1700000000123ULL};
    // Compares the dumped texts, so key names and number forms must agree and not only the values.
    // A stored pin can therefore be read as an identity.
    EXPECT_EQ(encodeJson(pin).value->dump(), encodeJson(pin.identity()).value->dump());
    const auto back = decodeJson<PinnedProcessRef>(*encodeJson(pin).value);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back.value, pin);
    // A negative start time is refused rather than wrapped into a huge unsigned number.
    EXPECT_FALSE(decodeJsonText<ProcessIdentity>(R"({"pid":1,"startTimeUnixMs":-5})"));
    EXPECT_FALSE(decodeJsonText<ProcessIdentity>(R"({"pid":1})"));
}

}  // namespace
}  // namespace quillmoor::core
