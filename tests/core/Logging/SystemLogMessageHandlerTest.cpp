#include <gtest/gtest.h>

#include <QLoggingCategory>

#include <vector>

#include "Logging/AppLog.h"
#include "Logging/LogCategories.h"
#include "Logging/SystemLogMessageHandler.h"
#include "../support/RecordingLogSink.h"

using quillmoor::core::SystemLogMessageHandler;
using quillmoor::core::SystemLogType;

namespace {

using RecordingSink = quillmoor::testing::RecordingLogSink;

TEST(SystemLogMessageHandlerTest, TheProgramsCategoriesKeepTheApplicationLogsLineForm) {
    const struct {
        QtMsgType type;
        const char *category;
        bool routed;
        SystemLogType mirrored;
        const char *line;
    } cases[] = {
        {QtWarningMsg, "quillmoor.documents", true, SystemLogType::error, "[documents] %n went wrong"},
        {QtCriticalMsg, "quillmoor.helper", true, SystemLogType::error, "[helper] %n went wrong"},
        {QtInfoMsg, "quillmoor.preferences", true, SystemLogType::info, "[preferences] %n went wrong"},
        {QtDebugMsg, "quillmoor.documents", true, SystemLogType::info, "[documents] %n went wrong"},
        {QtWarningMsg, "qt.qpa.xcb", false, {}, nullptr},
        {QtWarningMsg, "default", false, {}, nullptr},
        {QtWarningMsg, "quillmoorish", false, {}, nullptr},
        {QtWarningMsg, nullptr, false, {}, nullptr},
    };
    for (const auto &c : cases) {
        RecordingSink sink;
        EXPECT_EQ(SystemLogMessageHandler::route(c.type, c.category, QStringLiteral("%n went wrong"), sink), c.routed)
            << (c.category ? c.category : "null");
        if (!c.routed) {
            EXPECT_TRUE(sink.lines.empty());
            continue;
        }
        ASSERT_EQ(sink.lines.size(), 1u);
        EXPECT_EQ(sink.lines[0], (RecordingSink::Line{c.mirrored, QString::fromLatin1(c.line)}));
    }
}

TEST(SystemLogMessageHandlerTest, InstalledItTakesTheProgramsLinesAndPassesOthersOn) {
    static std::vector<QString> passedOn;
    const QtMessageHandler outer = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext &, const QString &message) { passedOn.push_back(message); });
    RecordingSink sink;
    SystemLogMessageHandler::install(sink);
    qCWarning(quillmoor::core::lcDocuments, "document refused");
    qCDebug(quillmoor::core::lcDocuments, "below the category's threshold");
    qWarning("a default-category line");
    // The application log's lines reach the system log exactly as they did when written there directly.
    quillmoor::core::AppLog::warning(QStringLiteral("poll"), QStringLiteral("%n went wrong"));
    quillmoor::core::AppLog::info(QStringLiteral("poll"), QStringLiteral("warm-up done"));
    qInstallMessageHandler(outer);

    EXPECT_EQ(sink.lines, (std::vector<RecordingSink::Line>{
                              {SystemLogType::error, QStringLiteral("[documents] document refused")},
                              {SystemLogType::error, QStringLiteral("[poll] %n went wrong")},
                              {SystemLogType::info, QStringLiteral("[poll] warm-up done")},
                          }));
    EXPECT_EQ(passedOn, std::vector<QString>{QStringLiteral("a default-category line")});
}

}  // namespace
