#include "Coordinator/Presentation/RecentDocuments.h"
#include "Support/FileJobs.h"
#include "LogCapture.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>


namespace quillmoor::appkit {
namespace {

constexpr int kBoundedWaitMs = 5000;

// Waits until the jobs queued so far on `lane` have run: the lane runs in order, so a marker queued
// behind them runs last. Reading the file while notes are still queued can meet a list in between.
bool waitForLane(const QString &lane) {
    auto done = std::make_shared<std::atomic_bool>(false);
    core::FileJobs::post(lane, [done] { done->store(true); });
    return QTest::qWaitFor([&] { return done->load(); }, kBoundedWaitMs);
}

TEST(SettingsRecentDocuments, NewestFirstWithoutRepeatsUpToTheCapacity) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("settings.conf"));
    const quillmoor::testing::LogCapture log;
    {
        SettingsRecentDocuments recent(file);
        for (int i = 0; i < 12; ++i) recent.noteDocument(QStringLiteral("/s/%1.qlmsnapshot").arg(i));
        recent.noteDocument(QStringLiteral("/s/5.qlmsnapshot"));
    }
    // Written in order on the file worker; read back from the file once every note has been written.
    ASSERT_TRUE(waitForLane(file));
    const QStringList kept = SettingsRecentDocuments(file).documents();
    ASSERT_EQ(kept.size(), SettingsRecentDocuments::capacity);
    EXPECT_EQ(kept.front(), QStringLiteral("/s/5.qlmsnapshot"));
    EXPECT_EQ(kept.at(1), QStringLiteral("/s/11.qlmsnapshot"));
    EXPECT_EQ(kept.count(QStringLiteral("/s/5.qlmsnapshot")), 1);
    EXPECT_FALSE(kept.contains(QStringLiteral("/s/1.qlmsnapshot")));
    EXPECT_TRUE(log.lines().empty());
}

TEST(SettingsRecentDocuments, AListThatCannotBeWrittenIsLogged) {
    QTemporaryDir dir;
    // A folder where the settings file would go: the write cannot succeed, even for root.
    const QString file = dir.filePath(QStringLiteral("settings.conf"));
    ASSERT_TRUE(QDir().mkdir(file));
    const quillmoor::testing::LogCapture log;
    SettingsRecentDocuments(file).noteDocument(QStringLiteral("/s/a.qlmsnapshot"));
    ASSERT_TRUE(waitForLane(file));
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].category, "quillmoor.documents");
    EXPECT_TRUE(lines[0].message.contains(QStringLiteral("/s/a.qlmsnapshot"))) << lines[0].message.toStdString();
    EXPECT_TRUE(lines[0].message.contains(file));
}

}  // namespace
}  // namespace quillmoor::appkit
