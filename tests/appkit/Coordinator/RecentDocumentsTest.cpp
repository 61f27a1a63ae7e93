#include "Coordinator/Presentation/RecentDocuments.h"
#include "Support/FileJobs.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>


namespace quillmoor::appkit {
namespace {

constexpr int kBoundedWaitMs = 5000;

// What the program's categories logged while it lived, from any thread.
class LogCapture {
public:
    using Line = std::pair<std::string, QString>;
    LogCapture() {
        taken();
        outer_ = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &context, const QString &message) {
            const std::lock_guard lock(mutex());
            kept().emplace_back(context.category ? context.category : "", message);
        });
    }
    ~LogCapture() { qInstallMessageHandler(outer_); }
    static std::vector<Line> taken() {
        const std::lock_guard lock(mutex());
        std::vector<Line> lines;
        lines.swap(kept());
        return lines;
    }

private:
    static std::mutex &mutex() {
        static std::mutex m;
        return m;
    }
    static std::vector<Line> &kept() {
        static std::vector<Line> lines;
        return lines;
    }
    QtMessageHandler outer_ = nullptr;
};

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
    LogCapture log;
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
    EXPECT_TRUE(LogCapture::taken().empty());
}

TEST(SettingsRecentDocuments, AListThatCannotBeWrittenIsLogged) {
    QTemporaryDir dir;
    // A folder where the settings file would go: the write cannot succeed, even for root.
    const QString file = dir.filePath(QStringLiteral("settings.conf"));
    ASSERT_TRUE(QDir().mkdir(file));
    LogCapture log;
    SettingsRecentDocuments(file).noteDocument(QStringLiteral("/s/a.qlmsnapshot"));
    std::vector<LogCapture::Line> lines;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (auto &line : LogCapture::taken()) lines.push_back(std::move(line));
            return !lines.empty();
        },
        kBoundedWaitMs));
    ASSERT_TRUE(waitForLane(file));
    for (auto &line : LogCapture::taken()) lines.push_back(std::move(line));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].first, "quillmoor.documents");
    EXPECT_TRUE(lines[0].second.contains(QStringLiteral("/s/a.qlmsnapshot"))) << lines[0].second.toStdString();
    EXPECT_TRUE(lines[0].second.contains(file));
}

}  // namespace
}  // namespace quillmoor::appkit
