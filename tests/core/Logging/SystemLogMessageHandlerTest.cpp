/*
 * Checks the Qt message handler that sends the program's own log categories to a system log sink
 * and, when given one, to a ring of recent entries. The first test calls `route` directly with a
 * table of types and categories; the others install the handler and log through Qt categories and
 * `AppLog`. The installed handler is process-wide state, so these tests put a quiet handler
 * beneath it, install, log, install again without a ring and finally restore the outer handler.
 */
#include <gtest/gtest.h>

#include <QLoggingCategory>

#include <optional>
#include <vector>

#include "Logging/AppLog.h"
#include "Logging/LogCategories.h"
#include "Logging/SystemLogMessageHandler.h"
#include "Diagnostics/AppDiagnosticsBuilder.h"
#include "Documents/SnapshotDocumentCodec.h"
#include "../support/FixedWallClock.h"
#include "../support/RecordingLogSink.h"

using quillmoor::core::AppLog;
using quillmoor::core::SystemLogMessageHandler;
using quillmoor::core::SystemLogType;

namespace {

using RecordingSink = quillmoor::testing::RecordingLogSink;

// The category's prefix "quillmoor." is cut off and the rest becomes the bracketed tag, so
// "quillmoor.helper" gives "[helper] ...". The dot belongs to the prefix, which is why
// "quillmoorish" is not routed.
TEST(SystemLogMessageHandlerTest, TheProgramsCategoriesKeepTheApplicationLogsLineForm) {
    using Level = AppLog::Level;
    // Every line at info or above is kept for the diagnostics report too; debug lines are not.
    const struct {
        // Qt's warning and critical types both mirror as `error` but are kept as `Level::warning`
        // and `Level::error`. A debug line is still routed, mirrored as `info`, and leaves nothing
        // in the ring.
        QtMsgType type;
        const char *category;
        bool routed;
        SystemLogType mirrored;
        const char *line;
        // The timestamp stays empty in the table and is filled in from the fixed clock in the
        // loop.
        std::optional<AppLog::Entry> kept;
    } cases[] = {
        {QtWarningMsg, "quillmoor.documents", true, SystemLogType::error, "[documents] %n went wrong",
         AppLog::Entry{{}, Level::warning, QStringLiteral("documents"), QStringLiteral("%n went wrong")}},
        {QtCriticalMsg, "quillmoor.helper", true, SystemLogType::error, "[helper] %n went wrong",
         AppLog::Entry{{}, Level::error, QStringLiteral("helper"), QStringLiteral("%n went wrong")}},
        {QtInfoMsg, "quillmoor.preferences", true, SystemLogType::info, "[preferences] %n went wrong",
         AppLog::Entry{{}, Level::info, QStringLiteral("preferences"), QStringLiteral("%n went wrong")}},
        {QtDebugMsg, "quillmoor.documents", true, SystemLogType::info, "[documents] %n went wrong", std::nullopt},
        {QtWarningMsg, "qt.qpa.xcb", false, {}, nullptr, std::nullopt},
        {QtWarningMsg, "default", false, {}, nullptr, std::nullopt},
        {QtWarningMsg, "quillmoorish", false, {}, nullptr, std::nullopt},
        {QtWarningMsg, nullptr, false, {}, nullptr, std::nullopt},
    };
    quillmoor::testing::FixedWallClock clock;
    for (const auto &c : cases) {
        RecordingSink sink;
        // The ring gets a sink of its own, so a line that the ring mirrored by itself would show
        // up here instead of mixing with the handler's output.
        RecordingSink ringSink;
        AppLog::Ring recent(clock, ringSink);
        // The return value tells whether the line was taken; for a foreign or null category it is
        // false and neither the sink nor the ring may change.
        EXPECT_EQ(SystemLogMessageHandler::route(c.type, c.category, QStringLiteral("%n went wrong"), sink, &recent),
                  c.routed)
            << (c.category ? c.category : "null");
        EXPECT_TRUE(ringSink.lines.empty());  // the line is mirrored once, by the handler
        std::vector<AppLog::Entry> expectedKept;
        if (c.kept) {
            expectedKept.push_back(*c.kept);
            expectedKept.back().timestamp = clock.now();
        }
        EXPECT_EQ(recent.entries(), expectedKept) << (c.category ? c.category : "null");
        if (!c.routed) {
            EXPECT_TRUE(sink.lines.empty());
            continue;
        }
        ASSERT_EQ(sink.lines.size(), 1u);
        EXPECT_EQ(sink.lines[0], (RecordingSink::Line{c.mirrored, QString::fromLatin1(c.line)}));
    }
}

TEST(SystemLogMessageHandlerTest, InstalledItTakesTheProgramsLinesAndPassesOthersOn) {
    // `QtMessageHandler` is a plain function pointer, so the lambda cannot capture a local vector.
    // Static storage also survives a repeated run of the test, hence the `clear()`.
    static std::vector<QString> passedOn;  // a lambda without captures must reach it
    passedOn.clear();
    // Installed first, so that it is the handler in place when `install` runs and receives the
    // lines that are passed on.
    const QtMessageHandler outer = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext &, const QString &message) { passedOn.push_back(message); });
    RecordingSink sink;
    RecordingSink ringSink;
    quillmoor::testing::FixedWallClock clock;
    AppLog::Ring recent(clock, ringSink);
    SystemLogMessageHandler::install(sink, &recent);
    qCWarning(quillmoor::core::lcDocuments, "document refused");
    // This line appears in none of the expected results: the category drops it before any handler
    // sees it.
    qCDebug(quillmoor::core::lcDocuments, "below the category's threshold");
    qWarning("a default-category line");
    // The application log's lines reach the system log exactly as they did when written there directly,
    // and stay in their own ring alone.
    AppLog::warning(QStringLiteral("poll"), QStringLiteral("%n went wrong"));
    // Both `AppLog` lines are expected in `sink` but not in `recent`; storing them there as well
    // would keep the same line in two rings.
    AppLog::info(QStringLiteral("poll"), QStringLiteral("warm-up done"));
    // Installing again without a ring comes before `recent` goes out of scope. The outer handler
    // is put back last because `install` itself sets the current handler.
    SystemLogMessageHandler::install(sink);
    qInstallMessageHandler(outer);

    // The clock is never advanced here, so `now()` still equals the time of the write.
    EXPECT_EQ(recent.entries(), (std::vector<AppLog::Entry>{{clock.now(), AppLog::Level::warning,
                                                             QStringLiteral("documents"),
                                                             QStringLiteral("document refused")}}));

    EXPECT_EQ(sink.lines, (std::vector<RecordingSink::Line>{
                              {SystemLogType::error, QStringLiteral("[documents] document refused")},
                              {SystemLogType::error, QStringLiteral("[poll] %n went wrong")},
                              {SystemLogType::info, QStringLiteral("[poll] warm-up done")},
                          }));
    EXPECT_EQ(passedOn, std::vector<QString>{QStringLiteral("a default-category line")});
}

// The road a user takes: a document that cannot be opened logs a warning through its category, and the
// copied diagnostics report, which reads the application log, shows it.
TEST(SystemLogMessageHandlerTest, AWarningOfACategoryReachesTheDiagnosticsReport) {
    // The empty handler swallows unrelated messages and is the one that `install` finds beneath
    // it.
    const QtMessageHandler outer =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    RecordingSink sink;
    // Uses the shared ring rather than a local one because the report is built from the shared
    // application log.
    SystemLogMessageHandler::install(sink, &AppLog::shared());
    const QString path = QStringLiteral("/nonexistent/quillmoor-log-test/missing.qlmsnapshot");
    (void)quillmoor::core::SnapshotDocumentCodec::decodeFile(path);
    SystemLogMessageHandler::install(sink);
    qInstallMessageHandler(outer);

    // The handler is already gone at this point; the report finds the entry because the shared
    // ring still holds it.
    const QString text = quillmoor::core::AppDiagnosticsBuilder::build({}, std::nullopt, std::nullopt).plainText();
    const QString line = QStringLiteral("[warning] documents: Snapshot document %1 could not be opened").arg(path);
    EXPECT_TRUE(text.contains(line)) << text.toStdString();
}

}  // namespace
