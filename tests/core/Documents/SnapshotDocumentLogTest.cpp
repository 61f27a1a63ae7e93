/*
 * Checks that a snapshot document that cannot be opened or written leaves one line in the log
 * category quillmoor.documents, and that Qt's logging rules can switch that category off. The
 * broken files are made in a temporary directory, and a LogCapture is set up ahead of the codec
 * call whose lines it is to collect. Filter rules and environment variables belong to the whole
 * process, so the tests that change them reset them before they end.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QLoggingCategory>
#include <cstdlib>

#include "../support/SnapshotDocumentFixtures.h"
#include "Documents/SnapshotDocumentCodec.h"
#include "FakeProcTree.h"
#include "LogCapture.h"

using namespace quillmoor::core;
using quillmoor::core::testing::SnapshotDocumentFixtures;
using quillmoor::testing::LogCapture;
using quillmoor::testing::TempDir;
using Json = nlohmann::json;

namespace {

constexpr char documentsCategory[] = "quillmoor.documents";

QString pathIn(const TempDir &dir, const char *name) {
    return QString::fromStdString(dir.path()) + QLatin1Char('/') + QString::fromLatin1(name);
}

// An empty path reports that the file could not be opened or was written short. Callers have to
// check for it, or the decoder would fail for a reason the test did not intend.
QString writeFile(const TempDir &dir, const char *name, const QByteArray &bytes) {
    const QString path = pathIn(dir, name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) return {};
    return path;
}

// Starts from a valid version 1 document and applies a single edit, so that edit is the only thing
// the decoder can object to.
QByteArray goldenWith(const std::function<void(Json &)> &change) {
    Json json = Json::parse(SnapshotDocumentFixtures::v1JSON().toStdString());
    change(json);
    return QByteArray::fromStdString(json.dump());
}

// One document that fails to open in each way there is, with the words its log line must carry.
struct OpenFailure {
    const char *what;
    QString path;
    // Matched as a substring of the message, so the remaining wording is free to change. On Linux
    // errno 2 is ENOENT.
    const char *reason;
};

// The paths point into the given directory, which has to stay in place while the result is used.
// The missing file is named but not created.
std::vector<OpenFailure> openFailures(const TempDir &dir) {
    return {
        {"missing file", pathIn(dir, "missing.qlmsnapshot"), "(errno 2)"},
        {"folder", QString::fromStdString(dir.path()), "not a regular file"},
        {"not JSON", writeFile(dir, "text.qlmsnapshot", "plain text"), "not JSON"},
        {"JSON of another shape", writeFile(dir, "array.qlmsnapshot", "[1, 2]"), "not a snapshot document"},
        {"newer schema", writeFile(dir, "v7.qlmsnapshot", goldenWith([](Json &j) { j["schemaVersion"] = 7; })),
         "schema version 7"},
        {"no processes",
         writeFile(dir, "empty.qlmsnapshot", goldenWith([](Json &j) { j["capture"]["processes"] = Json::array(); })),
         "no processes"},
    };
}

TEST(SnapshotDocumentLogTest, EveryOpenFailureIsLoggedOnceUnderTheDocumentsCategory) {
    TempDir dir;
    for (const OpenFailure &failure : openFailures(dir)) {
        ASSERT_FALSE(failure.path.isEmpty()) << failure.what;
        // A new capture for each case keeps the count of one from including lines of the case
        // before.
        LogCapture capture;
        const auto result = SnapshotDocumentCodec::decodeFile(failure.path);
        ASSERT_FALSE(std::holds_alternative<QlmSnapshotDocument>(result)) << failure.what;
        const auto lines = capture.lines(documentsCategory);
        ASSERT_EQ(lines.size(), 1u) << failure.what;
        EXPECT_EQ(lines[0].type, QtWarningMsg) << failure.what;
        EXPECT_TRUE(lines[0].message.contains(failure.path)) << lines[0].message.toStdString();
        EXPECT_TRUE(lines[0].message.contains(QLatin1String(failure.reason))) << lines[0].message.toStdString();
    }

    // A document that opens logs nothing.
    const QString good = writeFile(dir, "good.qlmsnapshot", SnapshotDocumentFixtures::v1JSON());
    LogCapture capture;
    EXPECT_TRUE(std::holds_alternative<QlmSnapshotDocument>(SnapshotDocumentCodec::decodeFile(good)));
    EXPECT_TRUE(capture.lines(documentsCategory).empty());
}

TEST(SnapshotDocumentLogTest, FailedWritesAreLoggedWithTheirReason) {
    TempDir dir;
    QlmSnapshotDocument unencodable = SnapshotDocumentFixtures::v1Document();
    // JSON has no way to write NaN, so the encoder must refuse this document, and the log line is
    // expected to name the field.
    unencodable.capture.processes[0].cpuPercent = std::numeric_limits<double>::quiet_NaN();
    const struct {
        const char *what;
        QlmSnapshotDocument document;
        QString path;
        const char *reason;
    } cases[] = {
        {"no such folder", SnapshotDocumentFixtures::v1Document(), pathIn(dir, "no/such/folder/x.qlmsnapshot"),
         "(errno 2)"},
        {"not encodable", unencodable, pathIn(dir, "nan.qlmsnapshot"), "cpuPercent"},
    };
    for (const auto &c : cases) {
        LogCapture capture;
        // The returned optional holds the error, so a value here means the write failed.
        ASSERT_TRUE(SnapshotDocumentCodec::write(c.document, c.path).has_value()) << c.what;
        const auto lines = capture.lines(documentsCategory);
        ASSERT_EQ(lines.size(), 1u) << c.what;
        EXPECT_TRUE(lines[0].message.contains(c.path)) << lines[0].message.toStdString();
        EXPECT_TRUE(lines[0].message.contains(QLatin1String(c.reason))) << lines[0].message.toStdString();
    }
}

TEST(SnapshotDocumentLogTest, AFilterRuleSilencesTheDocumentsCategory) {
    TempDir dir;
    const auto failures = openFailures(dir);
    // Each call makes its own capture, so the two counts below are independent. The decode results
    // are dropped because only the logging matters here.
    const auto linesLogged = [&failures] {
        LogCapture capture;
        for (const OpenFailure &failure : failures) SnapshotDocumentCodec::decodeFile(failure.path);
        return capture.lines(documentsCategory).size();
    };
    QLoggingCategory::setFilterRules(QStringLiteral("quillmoor.documents=false"));
    EXPECT_EQ(linesLogged(), 0u);
    // Setting rules replaces the previous set, so the documents category is on again and all six
    // failures are logged. A rule for another category must not touch it.
    QLoggingCategory::setFilterRules(QStringLiteral("quillmoor.helper=false"));
    EXPECT_EQ(linesLogged(), failures.size());
    QLoggingCategory::setFilterRules(QString());
}

// The rules in QT_LOGGING_RULES are read when the program starts, so the check runs in a fresh process:
// a death test in the threadsafe style starts this binary again with the environment set here. The
// child's exit status is the number of lines it saw.
TEST(SnapshotDocumentLogTest, TheEnvironmentsLoggingRulesSilenceTheDocumentsCategory) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A null result means the variable was unset, which differs from set but empty; the restore at
    // the end relies on this.
    const QByteArray earlier = qgetenv("QT_LOGGING_RULES");
    const auto linesInAFreshProcess = [] {
        LogCapture capture;
        SnapshotDocumentCodec::decodeFile(QStringLiteral("/nonexistent/quillmoor/missing.qlmsnapshot"));
        // Leaves at once without running destructors or exit handlers, so nothing can alter the
        // status that carries the count.
        std::_Exit(static_cast<int>(capture.lines(documentsCategory).size()));
    };
    qputenv("QT_LOGGING_RULES", "quillmoor.documents=false");
    EXPECT_EXIT(linesInAFreshProcess(), ::testing::ExitedWithCode(0), "");
    // The counterpart to the silent run: it shows that this decode does log a line when allowed,
    // so the zero above came from the rule.
    qputenv("QT_LOGGING_RULES", "quillmoor.*=true");
    EXPECT_EXIT(linesInAFreshProcess(), ::testing::ExitedWithCode(1), "");
    if (earlier.isNull()) {
        qunsetenv("QT_LOGGING_RULES");
    } else {
        qputenv("QT_LOGGING_RULES", earlier);
    }
}

}  // namespace
