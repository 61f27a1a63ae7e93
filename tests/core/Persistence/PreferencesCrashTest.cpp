// A writer killed with SIGKILL in the middle of saving must leave a record that still reads.
#include <gtest/gtest.h>

#include <QDir>

#include <csignal>
#include <random>
#include <sys/wait.h>
#include <unistd.h>

#include "../support/ProcessFixtures.h"
#include "Persistence/SettingsSaveLeftovers.h"
#include "PreferencesTestSupport.h"

using namespace quillmoor::core;

namespace {

// Only the interval varies between calls. The id, the time and the 1000 rows are fixed, so the
// snapshots of any two saves compare equal, and their bulk lengthens each save and gives the kill
// more chance to land inside one.
AppPreferences bigRecord(int64_t interval) {
    AppPreferences p = AppPreferences::defaults();
    p.pollingIntervalMs = interval;
    SavedTreeSnapshot snapshot{QUuid(QStringLiteral("{6f1c4a52-1d7e-4c59-9d0e-2b3f4a5b6c7d}")), QStringLiteral("big"),
                               QDateTime::fromMSecsSinceEpoch(1'700'000'000'000, Qt::UTC), {}};
    for (int pid = 1; pid <= 1000; ++pid)
        snapshot.processes.push_back(quillmoor::core::testing::row(pid, pid / 2, "some-process-name", pid * 0.01, 4096u * pid));
    p.savedTreeSnapshots = {snapshot};
    return p;
}

TEST(PreferencesCrashTest, KilledWriterNeverLeavesAnUnreadableRecord) {
    quillmoor::core::testing::TempSettings settings;
    const AppPreferences first = bigRecord(1);
    // This save finishes before the first fork, so a child killed at delay 0 still leaves interval
    // 1 to be read.
    settings.store().save(first);

    // The seed differs on each run and is printed with a failure, so the same delays can be drawn
    // again by fixing it here.
    const unsigned seed = std::random_device{}();
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> delayUs(0, 100'000);
    for (int round = 0; round < 12; ++round) {
        const int delay = delayUs(random);
        SCOPED_TRACE(::testing::Message() << "seed " << seed << " round " << round << " delay " << delay << " us");
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            auto store = settings.store();
            // Intervals run from 2 to 399, which with the first save gives the range of 1 to 399
            // accepted below.
            for (int64_t i = 2; i < 400; ++i) store.save(bigRecord(i));
            // _exit skips destructors and exit handlers. An ordinary return would run the
            // fixture's cleanup and the rest of the test program in the child as well.
            _exit(0);
        }
        usleep(static_cast<useconds_t>(delay));
        kill(child, SIGKILL);
        int status = 0;
        // Waiting makes sure the child is gone before the file is read. The status is not
        // examined, because a child that finished all its saves before the signal is fine too.
        ASSERT_EQ(waitpid(child, &status, 0), child);

        const AppPreferences loaded = settings.store().load();
        EXPECT_GE(loaded.pollingIntervalMs, 1);
        EXPECT_LT(loaded.pollingIntervalMs, 400);
        EXPECT_EQ(loaded.savedTreeSnapshots, first.savedTreeSnapshots);
        EXPECT_FALSE(settings.readRaw(UserDefaultsPreferencesStore::unreadableKey).isValid());
        // A save killed between naming its temporary and the rename leaves the temporary behind; loading took it.
        for (const QString &name : QDir(QString::fromStdString(settings.dir.path())).entryList(QDir::Files | QDir::Hidden))
            EXPECT_FALSE(SettingsSaveLeftovers::isLeftoverName(name, QStringLiteral("settings.conf"))) << name.toStdString();
    }
}

}  // namespace
