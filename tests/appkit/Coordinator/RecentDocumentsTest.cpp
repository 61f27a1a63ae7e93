#include "Coordinator/Presentation/RecentDocuments.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace quillmoor::appkit {
namespace {

// What the program's categories logged while it lived.
class LogCapture {
public:
    LogCapture() {
        lines().clear();
        outer_ = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &context, const QString &message) {
            lines().emplace_back(context.category ? context.category : "", message);
        });
    }
    ~LogCapture() { qInstallMessageHandler(outer_); }
    static std::vector<std::pair<std::string, QString>> &lines() {
        static std::vector<std::pair<std::string, QString>> kept;
        return kept;
    }

private:
    QtMessageHandler outer_ = nullptr;
};

TEST(SettingsRecentDocuments, NewestFirstWithoutRepeatsUpToTheCapacity) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("settings.conf"));
    LogCapture log;
    {
        SettingsRecentDocuments recent(file);
        for (int i = 0; i < 12; ++i) recent.noteDocument(QStringLiteral("/s/%1.qlmsnapshot").arg(i));
        recent.noteDocument(QStringLiteral("/s/5.qlmsnapshot"));
    }
    const QStringList kept = SettingsRecentDocuments(file).documents();  // read back from the file
    ASSERT_EQ(kept.size(), SettingsRecentDocuments::capacity);
    EXPECT_EQ(kept.front(), QStringLiteral("/s/5.qlmsnapshot"));
    EXPECT_EQ(kept.at(1), QStringLiteral("/s/11.qlmsnapshot"));
    EXPECT_EQ(kept.count(QStringLiteral("/s/5.qlmsnapshot")), 1);
    EXPECT_FALSE(kept.contains(QStringLiteral("/s/1.qlmsnapshot")));
    EXPECT_TRUE(LogCapture::lines().empty());
}

TEST(SettingsRecentDocuments, AListThatCannotBeWrittenIsLogged) {
    QTemporaryDir dir;
    // A folder where the settings file would go: the write cannot succeed, even for root.
    const QString file = dir.filePath(QStringLiteral("settings.conf"));
    ASSERT_TRUE(QDir().mkdir(file));
    LogCapture log;
    SettingsRecentDocuments(file).noteDocument(QStringLiteral("/s/a.qlmsnapshot"));
    ASSERT_EQ(LogCapture::lines().size(), 1u);
    EXPECT_EQ(LogCapture::lines()[0].first, "quillmoor.documents");
    EXPECT_TRUE(LogCapture::lines()[0].second.contains(QStringLiteral("/s/a.qlmsnapshot"))) << LogCapture::lines()[0].second.toStdString();
    EXPECT_TRUE(LogCapture::lines()[0].second.contains(file));
}

}  // namespace
}  // namespace quillmoor::appkit
