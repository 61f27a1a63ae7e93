#include <gtest/gtest.h>

#include <QLoggingCategory>

#include <vector>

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
    qInstallMessageHandler(outer);

    ASSERT_EQ(sink.lines.size(), 1u);
    EXPECT_EQ(sink.lines[0].text, QStringLiteral("[documents] document refused"));
    EXPECT_EQ(passedOn, std::vector<QString>{QStringLiteral("a default-category line")});
}

}  // namespace
