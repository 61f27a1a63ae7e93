// Figures no process can have, keys given twice, and the subtree totals of a document's rows.
#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include "../support/PollFixtures.h"
#include "../support/ProcessFixtures.h"
#include "../support/SnapshotDocumentFixtures.h"
#include "Documents/SnapshotDocumentCodec.h"
#include "Documents/SnapshotExportService.h"
#include "Model/FigureBounds.h"
#include "Store/ProcessStore.h"

using namespace quillmoor::core;
using quillmoor::core::testing::SnapshotDocumentFixtures;
using Json = nlohmann::json;

namespace {

using DecodeResult = std::variant<QlmSnapshotDocument, SnapshotDocumentError>;

constexpr double kMaxShare = FigureBounds::maxSharePercent;
constexpr double kMaxRate = FigureBounds::maxBytesPerSecond;
constexpr uint64_t kMaxBytes = std::numeric_limits<uint64_t>::max();
constexpr uint64_t kMiB = 1u << 20;

Json goldenJson() { return Json::parse(SnapshotDocumentFixtures::v1JSON().toStdString()); }

// Takes text, not a Json value, because some tests need documents that such a value cannot hold: a
// key given twice, or a number too large for a double.
DecodeResult decodeText(const std::string &text) { return SnapshotDocumentCodec::decode(QByteArray::fromStdString(text)); }

// False for a decoded document and also for any other kind of refusal, such as an unsupported
// version.
bool isMalformed(const DecodeResult &result) {
    const auto *error = std::get_if<SnapshotDocumentError>(&result);
    return error && *error == SnapshotDocumentError::malformed();
}

// A complete record with the same value in all four rates. Since the reader refuses a partial
// record, cases start from this one and then spoil a single rate.
Json networkJson(double rate) {
    return {{"approximate", false},        {"receivedBytesPerSecond", rate},     {"sentBytesPerSecond", rate},
            {"totalReceivedBytes", 0},     {"totalSentBytes", 0},                {"treeReceivedBytesPerSecond", rate},
            {"treeSentBytesPerSecond", rate}};
}

// Changes to the fixture's child row: refused as malformed (no expectation), or read as the expected row.
TEST(SnapshotDocumentFiguresTest, FiguresNoProcessCanHaveAreRefusedAndLargeTotalsSaturate) {
    using RowChange = std::function<void(Json &)>;
    using Expected = std::function<void(ProcessSummary &)>;
    // A row's own figures and its subtree totals are treated differently. cpuPercent of 1e308
    // makes the document malformed, while treeCPUPercent of 1e308 is read and lowered to
    // kMaxShare. Negative figures are refused in both. The bound itself is allowed, but kMaxShare
    // * (1 + 1e-9) is not, so there is no tolerance for an own share even slightly above it.
    const struct {
        const char *what;
        RowChange change;
        Expected expected;  // empty: the document is malformed
    } cases[] = {
        {"negative CPU", [](Json &r) { r["cpuPercent"] = -0.1; }, {}},
        {"CPU of 1e308", [](Json &r) { r["cpuPercent"] = 1e308; }, {}},
        {"CPU just past every processor", [](Json &r) { r["cpuPercent"] = kMaxShare * (1 + 1e-9); }, {}},
        {"CPU of every processor busy",
         [](Json &r) {
             r["cpuPercent"] = kMaxShare;
             // With the subtree total missing, the reader takes the row's own share for it, which
             // is why both expected figures equal kMaxShare.
             r.erase("treeCPUPercent");
         },
         [](ProcessSummary &s) { s.cpuPercent = s.treeCPUPercent = kMaxShare; }},
        {"negative GPU", [](Json &r) { r["gpuPercent"] = -1; }, {}},
        {"GPU of 1e308", [](Json &r) { r["gpuPercent"] = 1e308; }, {}},
        {"negative tree CPU", [](Json &r) { r["treeCPUPercent"] = -1; }, {}},
        {"negative tree GPU", [](Json &r) { r["treeGPUPercent"] = -1; }, {}},
        {"tree CPU of 1e308 stops at the largest share", [](Json &r) { r["treeCPUPercent"] = 1e308; },
         [](ProcessSummary &s) { s.treeCPUPercent = kMaxShare; }},
        {"tree GPU of 1e308 stops at the largest share", [](Json &r) { r["treeGPUPercent"] = 1e308; },
         [](ProcessSummary &s) { s.treeGPUPercent = kMaxShare; }},
        {"largest resident size",
         [](Json &r) {
             // The figure has to be read as an integer: 2^64 - 1 has no exact double and would
             // round to 2^64, which no longer fits.
             r["rssBytes"] = kMaxBytes;
             r.erase("treeRSSBytes");
         },
         [](ProcessSummary &s) { s.rssBytes = s.treeRSSBytes = kMaxBytes; }},
        {"negative descendant count", [](Json &r) { r["descendantCount"] = -1; }, {}},
        {"largest descendant count", [](Json &r) { r["descendantCount"] = std::numeric_limits<int64_t>::max(); },
         [](ProcessSummary &s) { s.descendantCount = std::numeric_limits<int64_t>::max(); }},
        {"rates at the largest rate", [](Json &r) { r["network"] = networkJson(kMaxRate); },
         [](ProcessSummary &s) { s.network = ProcessNetworkSnapshot{kMaxRate, kMaxRate, kMaxRate, kMaxRate, 0, 0, false}; }},
        {"negative received rate", [](Json &r) { (r["network"] = networkJson(1))["receivedBytesPerSecond"] = -1; }, {}},
        {"sent rate of 1e300", [](Json &r) { (r["network"] = networkJson(1))["sentBytesPerSecond"] = 1e300; }, {}},
        {"negative tree rate", [](Json &r) { (r["network"] = networkJson(1))["treeSentBytesPerSecond"] = -5; }, {}},
        {"tree rate of 1e300 stops at the largest rate",
         [](Json &r) { (r["network"] = networkJson(1))["treeReceivedBytesPerSecond"] = 1e300; },
         [](ProcessSummary &s) { s.network = ProcessNetworkSnapshot{1, 1, kMaxRate, 1, 0, 0, false}; }},
    };
    for (const auto &c : cases) {
        Json json = goldenJson();
        // Row 1 is the child whose expected form is taken from the fixture document below, so both
        // must use the same index.
        c.change(json["capture"]["processes"][1]);
        const DecodeResult result = decodeText(json.dump());
        // An empty std::function converts to false, so a case without an expectation ends here
        // once the refusal is checked.
        if (!c.expected) {
            EXPECT_TRUE(isMalformed(result)) << c.what;
            continue;
        }
        // Starts from the fixture's row and changes only the figures in question, so the
        // comparison also shows that the other fields stayed as they were.
        ProcessSummary expected = SnapshotDocumentFixtures::v1Document().capture.processes[1];
        c.expected(expected);
        ASSERT_TRUE(std::holds_alternative<QlmSnapshotDocument>(result)) << c.what;
        EXPECT_EQ(std::get<QlmSnapshotDocument>(result).capture.processes[1], expected) << c.what;
    }

    // JSON text cannot hold an endless number; one too large for a double is no number either.
    std::string text = goldenJson().dump();
    const std::string cpu = "\"cpuPercent\":3.2";
    // Without a match, find returns npos and the replace below would throw, so a change in the
    // fixture's figure shows up here as a plain failure.
    ASSERT_NE(text.find(cpu), std::string::npos);
    // Has to be edited into the text: 1e999 is past the largest double, about 1.8e308, and the
    // Json writer turns an infinite value into null.
    text.replace(text.find(cpu), cpu.size(), "\"cpuPercent\":1e999");
    EXPECT_TRUE(isMalformed(decodeText(text)));
}

// A key given twice would leave one value silently replacing the other, in any object of the file.
TEST(SnapshotDocumentFiguresTest, KeysGivenTwiceInOneObjectAreRefusedAtEveryLevel) {
    // Each object is addressed by a JSON pointer, where the empty pointer is the document itself,
    // and each key is one the object already has. The second value often has the right type, so
    // the refusal cannot be put down to a wrong type there.
    const struct {
        const char *object;  // JSON pointer
        const char *key;
        Json second;
    } cases[] = {
        {"", "appVersion", "9.9.9"},
        {"", "unknownExtra", 1},
        {"/capture", "processes", Json::array()},
        {"/capture", "name", "other"},
        {"/hostSummary", "osVersion", "1.0.0"},
        {"/privacy", "includesUserNames", false},
        {"/capture/processes/0", "cpuPercent", 1},
        {"/capture/processes/1/identity", "pid", 7},
        {"/capture/processes/1/network", "approximate", true},
        {"/capture/rootIdentities/0", "startTimeUnixMs", 1},
        {"/capture/rowStates/1", "presentation", "staleDead"},
        {"/capture/rowStates/1/identity", "pid", 100},
        {"/capture/focusIdentity", "pid", 100},
        {"/unknownExtra", "a", 1},  // even inside an object no record reads
    };
    for (const auto &c : cases) {
        Json json = goldenJson();
        // The network record and the unknown object are added first because some cases point into
        // them.
        json["capture"]["processes"][1]["network"] = networkJson(1);
        json["unknownExtra"] = {{"a", 1}};
        // The writer cannot give a key twice: a stand-in key is written and renamed in the text.
        json[Json::json_pointer(c.object)]["\x01"] = c.second;
        std::string text = json.dump();
        // Under its unknown name the extra key is ignored and the document decodes. The refusal
        // after renaming therefore comes from the repeated key and not from the added value.
        ASSERT_FALSE(isMalformed(decodeText(text))) << c.object << " " << c.key;
        const std::string standIn = "\"\\u0001\"";
        ASSERT_NE(text.find(standIn), std::string::npos);
        text.replace(text.find(standIn), standIn.size(), '"' + std::string(c.key) + '"');
        EXPECT_TRUE(isMalformed(decodeText(text))) << c.object << " " << c.key;
    }

    // The same key spelled with an escape is the same key.
    std::string text = goldenJson().dump();
    text.insert(1, "\"app\\u0056ersion\":\"9.9.9\",");
    EXPECT_TRUE(isMalformed(decodeText(text)));
}

// 18 rows of 1 MiB and one of the largest size under one parent: the parent's total stops at the largest size
// instead of wrapping round to a few megabytes; shares likewise.
TEST(SnapshotDocumentFiguresTest, SubtreeTotalsOfADocumentsRowsStopAtTheLargestFigure) {
    // The family has 20 rows: the parent with 1 MiB and no CPU share, and 19 children. Ordinary
    // rows add up to 20 MiB and 19 * 2.5 = 47.5 percent. With one row of the largest size, a plain
    // 64-bit sum would wrap to one byte less than 19 MiB. In the last case 19 full shares still
    // give a single kMaxShare.
    const struct {
        const char *what;
        uint64_t bigRss;
        double childCpu;
        uint64_t treeRss;
        double treeCpu;
    } cases[] = {
        {"ordinary rows", kMiB, 2.5, 20 * kMiB, 47.5},
        {"one row of the largest size", kMaxBytes, 0, kMaxBytes, 0},
        {"every row with every processor busy", kMiB, kMaxShare, 20 * kMiB, kMaxShare},
    };
    // Has to match the identity of the fixture's parent row, as the store is asked for totals by
    // identity.
    const ProcessIdentity parent{100, 100000};
    for (const auto &c : cases) {
        // Through the file format, as a document opened by the user.
        const auto encoded = SnapshotDocumentCodec::encode(SnapshotDocumentFixtures::familyDocument(c.bigRss, c.childCpu));
        ASSERT_TRUE(std::holds_alternative<QByteArray>(encoded)) << c.what;
        const auto decoded = SnapshotDocumentCodec::decode(std::get<QByteArray>(encoded));
        ASSERT_TRUE(std::holds_alternative<QlmSnapshotDocument>(decoded)) << c.what;

        ProcessStore store;
        store.enterBrowsingSavedSnapshot(SnapshotDocumentCodec::savedTreeSnapshot(std::get<QlmSnapshotDocument>(decoded)),
                                         false);
        EXPECT_EQ(store.treeRSSBytes(parent), c.treeRss) << c.what;
        // Exact comparison is sound here: 2.5 and its multiples up to 47.5 have exact doubles, and
        // the capped case gives the bound itself.
        EXPECT_EQ(store.treeCPUPercent(parent), c.treeCpu) << c.what;
        // Counts the children without the parent, and stays 19 however the other totals are
        // capped.
        EXPECT_EQ(store.descendantCount(parent), 19) << c.what;
    }
}

// What the program writes of such a tree it opens again.
TEST(SnapshotDocumentFiguresTest, AnExportOfTheLargestFiguresOpensAgain) {
    ProcessStore store;
    store.setFreezeOnSelection(false);
    const QlmSnapshotDocument family = SnapshotDocumentFixtures::familyDocument(kMaxBytes, kMaxShare);
    // The rows enter the store as a poll, not as an opened document, so the export starts from the
    // store's live tree.
    store.applySnapshot(quillmoor::core::testing::poll(1, family.capture.processes));
    const auto document = SnapshotExportService::exportDocument(store, QStringLiteral("1.0.0"), {});
    ASSERT_TRUE(document);
    const auto encoded = SnapshotDocumentCodec::encode(*document);
    ASSERT_TRUE(std::holds_alternative<QByteArray>(encoded));
    // The reader is the judge: a child's CPU share written even slightly above kMaxShare would
    // make the whole export malformed.
    const auto reread = SnapshotDocumentCodec::decode(std::get<QByteArray>(encoded));
    ASSERT_TRUE(std::holds_alternative<QlmSnapshotDocument>(reread));
    // The parent and its 19 children all come back, so no row is dropped for its extreme figures.
    EXPECT_EQ(std::get<QlmSnapshotDocument>(reread).capture.processes.size(), 20u);
}

}  // namespace
