/*
 * Pins down how snapshot documents are read and written, using a golden JSON text and the document
 * it stands for. Most refusal tests parse a fresh copy of the golden text, alter one place, turn
 * it back into bytes and look at the error that decoding returns. Tests that write files do so in
 * a temporary folder of their own. The codec's outcomes arrive as variants or optional errors, so
 * a test asserts which alternative it holds or compares whole variants. The locale is process-wide
 * state, so a scope object puts it back when its test ends.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLocale>
#include <cerrno>
#include <clocale>
#include <cmath>
#include <fcntl.h>
#include <functional>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

#include "../support/SnapshotDocumentFixtures.h"
#include "Documents/SnapshotDocumentCodec.h"
#include "FakeProcTree.h"

using namespace quillmoor::core;
using quillmoor::core::testing::SnapshotDocumentFixtures;
using Json = nlohmann::json;

namespace {

using DecodeResult = std::variant<QlmSnapshotDocument, SnapshotDocumentError>;

// Empty means the document was decoded, so comparing the result with std::nullopt is the check for
// success.
std::optional<SnapshotDocumentError> refusal(const DecodeResult &result) {
    if (auto *error = std::get_if<SnapshotDocumentError>(&result)) return *error;
    return std::nullopt;
}

// Goes through text on purpose: the codec's own parsing is tested along with its reading of the
// fields.
DecodeResult decodeJson(const Json &json) { return SnapshotDocumentCodec::decode(QByteArray::fromStdString(json.dump())); }

// Parses anew on each call, so a case can alter its copy without touching the next one.
Json goldenJson() { return Json::parse(SnapshotDocumentFixtures::v1JSON().toStdString()); }

QString tempPath(const quillmoor::testing::TempDir &dir, const char *name) {
    return QString::fromStdString(dir.path()) + QLatin1Char('/') + QString::fromLatin1(name);
}

// Switches the session to German for a test: texts fixed by the format must not notice.
struct GermanLocale {
    QLocale previous = QLocale();
    // Both members are filled before the constructor body switches anything. A null locale
    // argument only asks for the current name, and the answer is copied because a later setlocale
    // call may overwrite the returned buffer.
    std::string previousC = std::setlocale(LC_ALL, nullptr);
    GermanLocale() {
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        // Where this locale is not installed, setlocale returns null and leaves the C locale as it
        // was; the Qt default is switched either way.
        std::setlocale(LC_ALL, "de_DE.UTF-8");
    }
    // Both settings hold for the whole process, so without this the tests that run later would be
    // German too.
    ~GermanLocale() {
        QLocale::setDefault(previous);
        std::setlocale(LC_ALL, previousC.c_str());
    }
};

TEST(SnapshotDocumentCodecTest, GoldenDocumentsDecodeAndTheWriterReproducesTheGolden) {
    const QlmSnapshotDocument expected = SnapshotDocumentFixtures::v1Document();
    ASSERT_FALSE(SnapshotDocumentFixtures::v1JSON().isEmpty());
    EXPECT_EQ(SnapshotDocumentCodec::decode(SnapshotDocumentFixtures::v1JSON()), DecodeResult(expected));
    // A hand-written file: other key order, unescaped slashes, nulls and missing keys that take defaults.
    EXPECT_EQ(SnapshotDocumentCodec::decode(SnapshotDocumentFixtures::read("v1-minimal.qlmsnapshot")), DecodeResult(expected));

    // std::get throws on the wrong alternative, so the kind of result is asserted first.
    const auto encoded = SnapshotDocumentCodec::encode(expected);
    ASSERT_TRUE(std::holds_alternative<QByteArray>(encoded));
    // Compares bytes, not parsed values, so key order, spacing, escapes and number formatting are
    // all part of the contract.
    EXPECT_EQ(std::get<QByteArray>(encoded).toStdString(), SnapshotDocumentFixtures::v1JSON().toStdString());

    // From here to the end of the test a locale-aware formatter would write 3,2 for 3.2, which
    // would break the file both on writing and on reading.
    GermanLocale german;
    EXPECT_EQ(std::get<QByteArray>(SnapshotDocumentCodec::encode(expected)).toStdString(), SnapshotDocumentFixtures::v1JSON().toStdString());
    EXPECT_EQ(SnapshotDocumentCodec::decode(SnapshotDocumentFixtures::v1JSON()), DecodeResult(expected));
}

TEST(SnapshotDocumentCodecTest, WrittenFilesReadBackEqual) {
    quillmoor::testing::TempDir dir;
    const QString path = tempPath(dir, "tree.qlmsnapshot");
    QlmSnapshotDocument document = SnapshotDocumentFixtures::v1Document();
    // A network record holding only default values must come back as present, not as a missing
    // one.
    document.capture.processes[0].network = ProcessNetworkSnapshot{};
    document.capture.processes[1].iconURI = QStringLiteral("file:///tmp/icons/a%20b.png");
    // Non-ASCII letters, quotes, a backslash and a tab: characters that need UTF-8 or JSON escapes
    // to survive the trip.
    document.capture.processes[1].name = QStringLiteral("Grüße \"quoted\" \\ tab\t");
    // An empty optional must come back empty, so the reader may not fill in a value for it.
    document.capture.focusIdentity.reset();
    document.hostSummary.hostName.reset();
    EXPECT_EQ(SnapshotDocumentCodec::write(document, path), std::nullopt);
    EXPECT_EQ(SnapshotDocumentCodec::decodeFile(path), (std::variant<QlmSnapshotDocument, SnapshotDocumentError, SnapshotFileError>(document)));
    // The target is the one file listed afterwards, so a successful write leaves no helper file
    // beside it.
    EXPECT_EQ(QDir(QString::fromStdString(dir.path())).entryList(QDir::Files), QStringList{QStringLiteral("tree.qlmsnapshot")});

    // A fraction of a second is dropped on writing.
    document.capturedAt = document.capturedAt.addMSecs(750);
    ASSERT_EQ(SnapshotDocumentCodec::write(document, path), std::nullopt);
    const auto reread = std::get<QlmSnapshotDocument>(SnapshotDocumentCodec::decodeFile(path));
    // The reread document differs only by the lost fraction. It is cut off, not rounded: .750
    // would otherwise have moved the time to the next second.
    EXPECT_NE(reread, document);
    EXPECT_EQ(reread.capturedAt, document.capturedAt.addMSecs(-750));
}

TEST(SnapshotDocumentCodecTest, MalformedDocuments) {
    // Each case spoils one thing in a document that is otherwise accepted. The pid 2147483648 is
    // one more than a signed 32-bit integer holds and must not wrap to a negative pid. A network
    // record may be absent, but one that is given must be complete. The last case shows that a
    // newer version is reported as unsupported only if the rest has the known shape; without its
    // capture it is merely malformed.
    const struct {
        const char *what;
        std::function<void(Json &)> change;
    } cases[] = {
        {"empty object", [](Json &j) { j = Json::object(); }},
        {"array", [](Json &j) { j = Json::array({j}); }},
        {"no appVersion", [](Json &j) { j.erase("appVersion"); }},
        {"null appVersion", [](Json &j) { j["appVersion"] = nullptr; }},
        {"no capture", [](Json &j) { j.erase("capture"); }},
        {"no capturedAt", [](Json &j) { j.erase("capturedAt"); }},
        {"no hostSummary", [](Json &j) { j.erase("hostSummary"); }},
        {"no privacy", [](Json &j) { j.erase("privacy"); }},
        {"no schemaVersion", [](Json &j) { j.erase("schemaVersion"); }},
        {"schemaVersion text", [](Json &j) { j["schemaVersion"] = "1"; }},
        {"schemaVersion fraction", [](Json &j) { j["schemaVersion"] = 1.5; }},
        {"date without time", [](Json &j) { j["capturedAt"] = "2023-11-14"; }},
        {"date without zone", [](Json &j) { j["capturedAt"] = "2023-11-14T22:13:20"; }},
        {"date as number", [](Json &j) { j["capturedAt"] = 1700000000; }},
        {"impossible date", [](Json &j) { j["capturedAt"] = "2023-02-30T22:13:20Z"; }},
        {"no osVersion", [](Json &j) { j["hostSummary"].erase("osVersion"); }},
        {"no architecture", [](Json &j) { j["hostSummary"].erase("architecture"); }},
        {"hostName number", [](Json &j) { j["hostSummary"]["hostName"] = 7; }},
        {"privacy as 0/1", [](Json &j) { j["privacy"]["includesUserNames"] = 1; }},
        {"no includesEnvironment", [](Json &j) { j["privacy"].erase("includesEnvironment"); }},
        {"no capture name", [](Json &j) { j["capture"].erase("name"); }},
        {"no processCount", [](Json &j) { j["capture"].erase("processCount"); }},
        {"no rootIdentities", [](Json &j) { j["capture"].erase("rootIdentities"); }},
        {"no rowStates", [](Json &j) { j["capture"].erase("rowStates"); }},
        {"no processes", [](Json &j) { j["capture"].erase("processes"); }},
        {"processes object", [](Json &j) { j["capture"]["processes"] = Json::object(); }},
        {"row state without presentation", [](Json &j) { j["capture"]["rowStates"][0].erase("presentation"); }},
        {"focus without pid", [](Json &j) { j["capture"]["focusIdentity"].erase("pid"); }},
        {"status 5", [](Json &j) { j["capture"]["processes"][0]["status"] = 5; }},
        {"status -1", [](Json &j) { j["capture"]["processes"][0]["status"] = -1; }},
        {"pid 2^31", [](Json &j) { j["capture"]["processes"][0]["identity"]["pid"] = 2147483648ll; }},
        {"uid -1", [](Json &j) { j["capture"]["processes"][0]["uid"] = -1; }},
        {"negative start", [](Json &j) { j["capture"]["processes"][0]["identity"]["startTimeUnixMs"] = -1; }},
        {"rss fraction", [](Json &j) { j["capture"]["processes"][0]["rssBytes"] = 1.5; }},
        {"cpu text", [](Json &j) { j["capture"]["processes"][0]["cpuPercent"] = "12.5"; }},
        {"flags bool", [](Json &j) { j["capture"]["processes"][0]["flags"] = true; }},
        {"no row name", [](Json &j) { j["capture"]["processes"][1].erase("name"); }},
        {"no row identity", [](Json &j) { j["capture"]["processes"][1].erase("identity"); }},
        {"partial network", [](Json &j) { j["capture"]["processes"][1]["network"] = {{"approximate", true}}; }},
        {"newer version, other shape", [](Json &j) { j["schemaVersion"] = 2; j.erase("capture"); }},
    };
    for (const auto &c : cases) {
        Json json = goldenJson();
        c.change(json);
        EXPECT_EQ(refusal(decodeJson(json)), SnapshotDocumentError::malformed()) << c.what;
    }
    // Texts with no usable object at the top: nothing at all, no JSON, JSON cut short, and valid
    // JSON that is null or an array.
    for (const char *text : {"", "not json", "{\"schemaVersion\": 1", "null", "[]"})
        EXPECT_EQ(refusal(SnapshotDocumentCodec::decode(QByteArray(text))), SnapshotDocumentError::malformed()) << text;
}

TEST(SnapshotDocumentCodecTest, SchemaVersionsAndEmptyCaptures) {
    // Versions up to 1 are read, zero and negative ones included, and a higher one is refused with
    // its number in the error. The largest unsigned value, 18446744073709551615, does not fit the
    // signed 64-bit version field, so it counts as malformed, not as a newer version.
    const struct {
        Json version;
        std::optional<SnapshotDocumentError> expected;
    } versions[] = {
        {1, std::nullopt},
        {0, std::nullopt},
        {-3, std::nullopt},
        {2, SnapshotDocumentError::unsupportedSchemaVersion(2)},
        {7, SnapshotDocumentError::unsupportedSchemaVersion(7)},
        {std::numeric_limits<int64_t>::max(), SnapshotDocumentError::unsupportedSchemaVersion(std::numeric_limits<int64_t>::max())},
        {std::numeric_limits<uint64_t>::max(), SnapshotDocumentError::malformed()},
    };
    for (const auto &c : versions) {
        Json json = goldenJson();
        json["schemaVersion"] = c.version;
        EXPECT_EQ(refusal(decodeJson(json)), c.expected) << c.version.dump();
    }

    // Whether a capture is empty depends on its rows, not on processCount: no rows with a count of
    // 3 is refused, while real rows with a count of 99 are read.
    const struct {
        Json processes;
        int64_t processCount;
        int64_t schemaVersion;
        std::optional<SnapshotDocumentError> expected;
    } captures[] = {
        {Json::array(), 3, 1, SnapshotDocumentError::emptyCapture()},
        {Json::array(), 0, 0, SnapshotDocumentError::emptyCapture()},
        // The version is judged before the rows.
        {Json::array(), 0, 2, SnapshotDocumentError::unsupportedSchemaVersion(2)},
        {goldenJson()["capture"]["processes"], 99, 1, std::nullopt},
    };
    for (const auto &c : captures) {
        Json json = goldenJson();
        json["capture"]["processes"] = c.processes;
        json["capture"]["processCount"] = c.processCount;
        json["schemaVersion"] = c.schemaVersion;
        EXPECT_EQ(refusal(decodeJson(json)), c.expected) << c.processCount;
    }
}

// A text outside the known set does not make the document malformed. The match is case-sensitive:
// "Live" is kept as written but yields no row state, unlike "live".
TEST(SnapshotDocumentCodecTest, UnknownPresentationTextsAreKept) {
    Json json = goldenJson();
    json["capture"]["rowStates"][0]["presentation"] = "Live";
    const auto document = std::get<QlmSnapshotDocument>(decodeJson(json));
    EXPECT_EQ(document.capture.rowStates[0].presentation, QStringLiteral("Live"));
    EXPECT_EQ(document.capture.rowStates[0].rowPresentation(), std::nullopt);
}

TEST(SnapshotDocumentCodecTest, ReadsOnlyRegularFilesOfSaneSize) {
    quillmoor::testing::TempDir dir;
    using FileResult = std::variant<QlmSnapshotDocument, SnapshotDocumentError, SnapshotFileError>;
    // Separates bad content from a failed file operation; both are possible alternatives once a
    // path is involved.
    const auto isMalformed = [](const FileResult &r) {
        return std::holds_alternative<SnapshotDocumentError>(r) && std::get<SnapshotDocumentError>(r) == SnapshotDocumentError::malformed();
    };

    const auto missing = SnapshotDocumentCodec::decodeFile(tempPath(dir, "missing.qlmsnapshot"));
    ASSERT_TRUE(std::holds_alternative<SnapshotFileError>(missing));
    // A file that cannot be found is a file error carrying the errno value, not a malformed
    // document.
    EXPECT_EQ(std::get<SnapshotFileError>(missing).code, ENOENT);

    // Opening a FIFO for reading normally blocks until a writer appears, and none ever does here,
    // so a plain open would hang the test. The device read next never reaches an end, and a
    // directory has no document bytes at all.
    const QString fifo = tempPath(dir, "fifo.qlmsnapshot");
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    EXPECT_TRUE(isMalformed(SnapshotDocumentCodec::decodeFile(fifo)));
    EXPECT_TRUE(isMalformed(SnapshotDocumentCodec::decodeFile(QStringLiteral("/dev/zero"))));
    EXPECT_TRUE(isMalformed(SnapshotDocumentCodec::decodeFile(QString::fromStdString(dir.path()))));

    const QString huge = tempPath(dir, "huge.qlmsnapshot");
    const int fd = ::open(QFile::encodeName(huge).constData(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(fd, 0);
    // Extending by ftruncate writes no data, so a file one byte over the limit is made without
    // filling the disk.
    ASSERT_EQ(::ftruncate(fd, SnapshotDocumentCodec::maxDocumentBytes + 1), 0);
    ::close(fd);
    EXPECT_TRUE(isMalformed(SnapshotDocumentCodec::decodeFile(huge)));
}

TEST(SnapshotDocumentCodecTest, FailedWritesLeaveTheEarlierFile) {
    quillmoor::testing::TempDir dir;
    const QString path = tempPath(dir, "kept.qlmsnapshot");
    const QlmSnapshotDocument good = SnapshotDocumentFixtures::v1Document();
    ASSERT_EQ(SnapshotDocumentCodec::write(good, path), std::nullopt);

    // NaN and the infinities have no JSON number form, so encoding has to fail instead of writing
    // something else in their place.
    for (double bad : {std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::infinity()}) {
        QlmSnapshotDocument broken = good;
        // One bad figure in a single row is enough to fail the whole document.
        broken.capture.processes[1].cpuPercent = bad;
        const auto error = SnapshotDocumentCodec::write(broken, path);
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->kind, SnapshotFileError::Kind::encoding);
        // Encoding alone reports the same kind of failure, so the error arises before any file is
        // involved.
        EXPECT_TRUE(std::holds_alternative<SnapshotFileError>(SnapshotDocumentCodec::encode(broken)));
    }
    // Missing parent folders are not created; the write fails as a file system error, distinct
    // from an encoding one.
    const auto unwritable = SnapshotDocumentCodec::write(good, tempPath(dir, "no/such/folder/x.qlmsnapshot"));
    ASSERT_TRUE(unwritable.has_value());
    EXPECT_EQ(unwritable->kind, SnapshotFileError::Kind::fileSystem);
    // The failed encodings above were aimed at this same path, so a writer that emptied the target
    // before encoding would be caught here.
    EXPECT_EQ(SnapshotDocumentCodec::decodeFile(path), (std::variant<QlmSnapshotDocument, SnapshotDocumentError, SnapshotFileError>(good)));
}

TEST(SnapshotDocumentCodecTest, RowStatesAndSavedSnapshotsFromADocument) {
    QlmSnapshotDocument document = SnapshotDocumentFixtures::v1Document();
    // Row 10 is listed twice and the later state wins, so staleDead gives way to pendingSpawned.
    // Row 11 carries an unknown text and drops out of the map.
    document.capture.rowStates = {{{10, 1}, QStringLiteral("staleDead")},
                                  {{11, 1}, QStringLiteral("gone")},
                                  {{10, 1}, QStringLiteral("pendingSpawned")},
                                  {{12, 1}, QStringLiteral("live")},
                                  {{13, 1}, QStringLiteral("snapshotEnded")}};
    const std::unordered_map<ProcessIdentity, RowPresentationState> expected = {
        {{10, 1}, RowPresentationState::pendingSpawned},
        {{12, 1}, RowPresentationState::live},
        {{13, 1}, RowPresentationState::snapshotEnded}};
    EXPECT_EQ(SnapshotDocumentCodec::rowStates(document), expected);

    const SavedTreeSnapshot a = SnapshotDocumentCodec::savedTreeSnapshot(document);
    const SavedTreeSnapshot b = SnapshotDocumentCodec::savedTreeSnapshot(document);
    // Each conversion makes a new id, so one document opened twice gives two separate snapshots
    // with equal contents.
    EXPECT_NE(a.id, b.id);
    EXPECT_EQ(a.name, document.capture.name);
    EXPECT_EQ(a.capturedAt, document.capturedAt);
    EXPECT_EQ(a.processes, document.capture.processes);
    EXPECT_EQ(b.processes, a.processes);
}


// Limits are judged while parsing, before a tree of unbounded size exists.
TEST(SnapshotDocumentCodecTest, DeepNestingAndHugeArraysAreRefused) {
    // Puts depth + 1 arrays inside each other under a key the reader does not know: nested(0)
    // holds a single empty array, nested(2) holds three.
    const auto nested = [](int depth) {
        Json json = goldenJson();
        Json inner = Json::array();
        for (int i = 0; i < depth; ++i) inner = Json::array({inner});
        json["unknownExtra"] = inner;
        return json;
    };
    EXPECT_FALSE(refusal(decodeJson(nested(8))));  // unknown keys are ignored
    // Same key, only deeper: ignoring an unknown key does not exempt its value from the depth
    // limit.
    EXPECT_EQ(refusal(decodeJson(nested(SnapshotDocumentCodec::maxJsonDepth + 1))), SnapshotDocumentError::malformed());

    // Bytes of numbers: the cheapest text that would otherwise grow a tree far larger than itself.
    QByteArray wide = QByteArray::fromStdString(goldenJson().dump());
    // Takes off the closing brace so that another key can follow; the text appended after the loop
    // closes both the array and the object.
    wide.chop(1);
    wide += ",\"unknownExtra\":[";
    // The loop writes maxJsonValues zeros and the line after it one more, so the array alone is
    // already past the limit.
    for (std::size_t i = 0; i < SnapshotDocumentCodec::maxJsonValues; ++i) wide += "0,";
    wide += "0]}";
    EXPECT_EQ(refusal(SnapshotDocumentCodec::decode(wide)), SnapshotDocumentError::malformed());
    // The text stays below the byte limit, so the refusal above can only come from the number of
    // values.
    EXPECT_LT(wide.size(), SnapshotDocumentCodec::maxDocumentBytes);
}

// What the reader accepts the writer can write, and what the writer writes the reader accepts.
TEST(SnapshotDocumentCodecTest, CaptureDatesStayWithinFourDigitYearsBothWays) {
    // The year is judged after the offset is applied. 9999-12-31T23:59:59+00:01 is 23:58:59 in UTC
    // and still fits, while -00:01 moves the same clock time to 00:00:59 on the first day of year
    // 10000.
    const struct {
        const char *text;
        bool accepted;
    } reads[] = {
        {"9999-12-31T23:59:59Z", true},
        {"9999-12-31T23:59:59+00:01", true},
        {"9999-12-31T23:59:59-00:01", false},  // 10000-01-01 in UTC
        {"0001-01-01T00:00:00Z", true},
        {"0001-01-01T00:00:00+00:01", false},  // year 0 in UTC
        {"0001-01-01T00:00:00-00:01", true},
    };
    for (const auto &r : reads) {
        Json json = goldenJson();
        json["capturedAt"] = r.text;
        EXPECT_EQ(!refusal(decodeJson(json)), r.accepted) << r.text;
    }

    // 300'000'000'000 seconds are about 9500 years, so adding or subtracting them from 2001 lands
    // well outside the years 1 to 9999.
    const QDateTime reference(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
    // Dates out of range are moved to the nearest writable second instead of failing the write.
    // The 999 milliseconds case must be cut off, since rounding up would reach year 10000.
    const struct {
        QDateTime captured;
        const char *written;
    } writes[] = {
        {reference.addSecs(300'000'000'000), "9999-12-31T23:59:59Z"},
        {reference.addSecs(-300'000'000'000), "0001-01-01T00:00:00Z"},
        {QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59, 999), Qt::UTC), "9999-12-31T23:59:59Z"},
        {QDateTime(QDate(2023, 11, 14), QTime(22, 13, 20), Qt::UTC), "2023-11-14T22:13:20Z"},
    };
    for (const auto &w : writes) {
        QlmSnapshotDocument document = SnapshotDocumentFixtures::v1Document();
        document.capturedAt = w.captured;
        const auto encoded = SnapshotDocumentCodec::encode(document);
        ASSERT_TRUE(std::holds_alternative<QByteArray>(encoded)) << w.written;
        EXPECT_EQ(Json::parse(std::get<QByteArray>(encoded).toStdString())["capturedAt"], w.written);
        // Closes the circle: even a date that had to be moved must give a file the reader accepts.
        const auto reread = SnapshotDocumentCodec::decode(std::get<QByteArray>(encoded));
        ASSERT_FALSE(refusal(reread)) << w.written;
    }
}

}  // namespace
