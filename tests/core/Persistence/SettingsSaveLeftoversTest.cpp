// Temporaries that a killed settings save left beside the file are removed, and nothing else is.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLockFile>

#include "Logging/AppLog.h"
#include "Persistence/SettingsSaveLeftovers.h"
#include "PreferencesTestSupport.h"

using namespace quillmoor::core;
using quillmoor::core::testing::TempSettings;

namespace {

QString folderOf(const TempSettings &settings) { return QString::fromStdString(settings.dir.path()); }

// A failed ASSERT returns from this helper only: the test is marked as failed, but its caller
// carries on.
void place(const QString &path) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write("pollingIntervalMs=1\n");
}

std::string entries(const QString &folder) {
    // Hidden and system entries are included so that dotfiles and broken links are not overlooked.
    // QDir's default order ignores case, hence the second sort, which matches the one applied to
    // the expected names.
    QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    names.sort();
    return names.join(QLatin1Char(' ')).toStdString();
}

TEST(SettingsSaveLeftoversTest, OnlyTheSaveTemporariesOfTheSettingsFileGo) {
    TempSettings settings;
    const QString folder = folderOf(settings);
    settings.writeRaw(QStringLiteral("kept"), 1);  // the settings file itself
    // These follow the full pattern: the settings file's name, a dot, then exactly six letters of
    // either case.
    const QStringList leftovers = {QStringLiteral("settings.conf.HlvVdO"), QStringLiteral("settings.conf.abcdef"),
                                   QStringLiteral("settings.conf.ZZZZZZ")};
    // Each name misses the pattern in some way. "settings.confXabcdef" shows that the dot is taken
    // literally, and ".settings.conf.abcdef" that the match starts at the beginning of the name.
    const QStringList others = {
        QStringLiteral("settings.conf.abcde"),    // five letters
        QStringLiteral("settings.conf.abcdefg"),  // seven
        QStringLiteral("settings.conf.abc1ef"),   // a digit
        QStringLiteral("settings.conf.abc-ef"),
        QStringLiteral("settings.confXabcdef"),
        QStringLiteral(".settings.conf.abcdef"),
        QStringLiteral("other.conf.abcdef"),  // another settings file's
        QStringLiteral("settings.abcdef"),
        QStringLiteral("settings.conf.bak"),
    };
    for (const QString &name : leftovers + others) place(folder + QLatin1Char('/') + name);
    ASSERT_TRUE(QDir(folder).mkdir(QStringLiteral("settings.conf.QwErTy")));  // a folder is never a temporary
    // The link's own name fits the pattern and its target is an existing regular file, so a check
    // that followed links would wrongly accept it.
    ASSERT_TRUE(QFile::link(folder + QStringLiteral("/settings.conf.bak"), folder + QStringLiteral("/settings.conf.LnKlnK")));

    EXPECT_EQ(SettingsSaveLeftovers::remove(settings.fileName), leftovers.size());
    QStringList expected = others + QStringList{QStringLiteral("settings.conf"), QStringLiteral("settings.conf.QwErTy"),
                                                QStringLiteral("settings.conf.LnKlnK")};
    expected.sort();
    EXPECT_EQ(entries(folder), expected.join(QLatin1Char(' ')).toStdString());
    // The result counts what this call removed, so after the first call's three a second call
    // finds nothing.
    EXPECT_EQ(SettingsSaveLeftovers::remove(settings.fileName), 0);
}

TEST(SettingsSaveLeftoversTest, NothingGoesWhileAWriterHoldsTheSettingsLock) {
    TempSettings settings;
    const QString leftover = settings.fileName + QStringLiteral(".AbCdEf");
    place(leftover);
    {
        // Stands in for another process in the middle of a save. The inner scope matters: its end
        // releases the lock, after which the same call removes the file.
        QLockFile writer(settings.fileName + QStringLiteral(".lock"));
        ASSERT_TRUE(writer.tryLock(0));
        EXPECT_EQ(SettingsSaveLeftovers::remove(settings.fileName), 0);
        EXPECT_TRUE(QFile::exists(leftover));
    }
    EXPECT_EQ(SettingsSaveLeftovers::remove(settings.fileName), 1);
    EXPECT_FALSE(QFile::exists(leftover));
    // The sweep must not leave a lock file of its own behind.
    EXPECT_FALSE(QFile::exists(settings.fileName + QStringLiteral(".lock")));
}

TEST(SettingsSaveLeftoversTest, TheStoreSweepsWhenItLoadsAndSaves) {
    TempSettings settings;
    auto store = settings.store();
    AppPreferences record = AppPreferences::defaults();
    record.pollingIntervalMs = 750;
    store.save(record);

    // Placed after the save, so only the load that follows can have removed it.
    place(settings.fileName + QStringLiteral(".xYzAbC"));
    EXPECT_EQ(store.load(), record);
    EXPECT_FALSE(QFile::exists(settings.fileName + QStringLiteral(".xYzAbC")));
    const auto log = AppLog::recentEntries();
    ASSERT_FALSE(log.empty());
    // The last entry belongs to the sweep only while nothing else has logged since the load.
    EXPECT_EQ(log.back().category, QStringLiteral("preferences"));
    EXPECT_TRUE(log.back().message.contains(settings.fileName));

    place(settings.fileName + QStringLiteral(".QrStUv"));
    record.zebraStriping = true;
    store.save(record);
    // Checked before the next load, which would sweep as well and hide a save that did not.
    EXPECT_FALSE(QFile::exists(settings.fileName + QStringLiteral(".QrStUv")));
    EXPECT_EQ(entries(folderOf(settings)), "settings.conf");
    EXPECT_EQ(store.load(), record);
}

}  // namespace
