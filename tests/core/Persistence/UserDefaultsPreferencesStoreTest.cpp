/*
 * Runs the store against real settings files: a test plants text with writeRaw or by hand, or
 * saves a record, then compares what load gives with the raw keys left in the file. A record that
 * does not decode loads as the defaults for the installed version, and its original value is kept
 * under a separate key, so a later save replaces only the main one. Log checks look at the newest
 * entry, so they belong directly after the load or save they judge.
 */
#include <gtest/gtest.h>

#include <QFile>

#include <clocale>
#include <cmath>
#include <limits>

#include "Logging/AppLog.h"
#include "PreferencesTestSupport.h"
#include "../support/ProcessFixtures.h"

using namespace quillmoor::core;
using quillmoor::core::testing::TempSettings;

namespace {

// Expected result of a load where nothing but the channel is decided. The channel has to be named
// because, with nothing stored, it depends on the installed version.
AppPreferences withChannel(AppUpdateChannel channel) {
    AppPreferences p = AppPreferences::defaults();
    p.updateChannel = channel;
    return p;
}

AppPreferences fullRecord() {
    AppPreferences p = AppPreferences::defaults();
    p.pollingIntervalMs = 250;
    p.density = QStringLiteral("roomy");
    p.zebraStriping = true;
    p.processColumnOrder = {QStringLiteral("name"), QStringLiteral("cpu")};
    p.hiddenProcessColumns = {QStringLiteral("gpu")};
    // 18446744073709551615 is the largest unsigned 64-bit value; passing through a double or a
    // signed integer on the way to the file would change it. The negative pid must survive
    // likewise.
    p.pinnedProcesses = {{-3, 0}, {42, 18446744073709551615ull}};
    // The double quotes in the query need escaping both in the JSON text and in the INI file
    // around it.
    p.savedFilters = {{QUuid(QStringLiteral("{9b2d1c3e-4f5a-4b6c-8d7e-0f1a2b3c4d5e}")), QStringLiteral("Shells"), QStringLiteral("bash \"/usr\" %1")}};
    // The time ends in 123 ms to show that fractions of a second are kept, and one process name
    // has non-ASCII letters to test the text encoding.
    SavedTreeSnapshot snapshot{QUuid(QStringLiteral("{1a2b3c4d-5e6f-4a7b-8c9d-0e1f2a3b4c5d}")), QStringLiteral("Before update"),
                               QDateTime::fromMSecsSinceEpoch(1'700'000'000'123, Qt::UTC),
                               {quillmoor::core::testing::row(1, 0, "init", 0.5, 4096), quillmoor::core::testing::row(77, 1, "Grüße", 12.25, 1 << 20)}};
    p.savedTreeSnapshots = {snapshot};
    p.onboardingVersionSeen = 1;
    p.networkThroughputEnabled = true;
    p.updateChannel = AppUpdateChannel::beta;
    return p;
}

TEST(UserDefaultsPreferencesStoreTest, EmptySettingsFollowTheInstalledVersion) {
    const struct {
        const char *version;
        AppUpdateChannel channel;
    } cases[] = {{"1.5.1-beta.6", AppUpdateChannel::beta},
                 {"1.5.1-rc.2", AppUpdateChannel::beta},
                 {"1.5.1", AppUpdateChannel::stable},
                 {"0.0.0", AppUpdateChannel::stable}};
    for (const auto &c : cases) {
        // A new folder for each row, so no record from an earlier version can decide the channel.
        TempSettings settings;
        EXPECT_EQ(settings.store(QString::fromLatin1(c.version)).load(), withChannel(c.channel)) << c.version;
    }
}

TEST(UserDefaultsPreferencesStoreTest, DecodesStoredTextsAsTheRecordRulesSay) {
    // The installed version is a beta, so "follows the build" and "stored stable" are told apart.
    AppPreferences polling500 = withChannel(AppUpdateChannel::beta);
    polling500.pollingIntervalMs = 500;
    AppPreferences storedStable = withChannel(AppUpdateChannel::stable);
    AppPreferences storedBeta = withChannel(AppUpdateChannel::beta);
    AppPreferences pinned = withChannel(AppUpdateChannel::beta);
    pinned.pinnedProcesses = {{-1, 5}};

    // One field of the wrong type makes the whole record unreadable: a "500" in quotes, 500.5 or a
    // 1 for a boolean is not converted. 2147483648 is one more than a signed 32-bit pid can hold.
    // Softer cases stay readable: unknown keys are ignored, a null interval takes its default, and
    // a null or unknown channel name means stable, unlike an absent one, which follows the beta
    // build.
    const struct {
        const char *stored;
        AppPreferences expected;
        bool unreadable;
    } cases[] = {
        {R"({"pollingIntervalMs":500})", polling500, false},
        {R"({"pollingIntervalMs":500,"someFutureKey":[1,2,3]})", polling500, false},
        {R"({"pollingIntervalMs":null})", withChannel(AppUpdateChannel::beta), false},
        {R"({"updateChannel":"nightly"})", storedStable, false},
        {R"({"updateChannel":"Beta"})", storedStable, false},
        {R"({"updateChannel":null})", storedStable, false},
        {R"({"updateChannel":"beta"})", storedBeta, false},
        {R"({"pinnedProcesses":[{"pid":-1,"startTimeUnixMs":5}]})", pinned, false},
        {R"({"updateChannel":5})", withChannel(AppUpdateChannel::beta), true},
        {R"({"pollingIntervalMs":"500","savedFilters":[]})", withChannel(AppUpdateChannel::beta), true},
        {R"({"pollingIntervalMs":500.5})", withChannel(AppUpdateChannel::beta), true},
        {R"({"zebraStriping":1})", withChannel(AppUpdateChannel::beta), true},
        {R"({"pinnedProcesses":[{"pid":1}]})", withChannel(AppUpdateChannel::beta), true},
        {R"({"pinnedProcesses":[{"pid":2147483648,"startTimeUnixMs":1}]})", withChannel(AppUpdateChannel::beta), true},
        {R"({"savedFilters":[{"id":"not-a-uuid","name":"a","query":"b"}]})", withChannel(AppUpdateChannel::beta), true},
        {R"({"processColumnOrder":["name",3]})", withChannel(AppUpdateChannel::beta), true},
        {R"([{"pollingIntervalMs":500}])", withChannel(AppUpdateChannel::beta), true},
        {R"({"pollingIntervalMs":)", withChannel(AppUpdateChannel::beta), true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.stored);
        TempSettings settings;
        settings.writeRaw(UserDefaultsPreferencesStore::key, QString::fromUtf8(c.stored));
        EXPECT_EQ(settings.store(QStringLiteral("2.0.0-beta.1")).load(), c.expected);
        // An unreadable record is kept aside; the original stays in place too.
        EXPECT_EQ(settings.readRaw(UserDefaultsPreferencesStore::unreadableKey).toString(),
                  c.unreadable ? QString::fromUtf8(c.stored) : QString());
        // Loading alone must not rewrite the main key, whether or not its text could be read.
        EXPECT_EQ(settings.readRaw(UserDefaultsPreferencesStore::key).toString(), QString::fromUtf8(c.stored));
    }
}

TEST(UserDefaultsPreferencesStoreTest, UnreadableRecordSurvivesTheNextSaveAndIsLogged) {
    TempSettings settings;
    const QString stored = QStringLiteral(R"({"pollingIntervalMs":"fast","savedFilters":[{"id":"x"}]})");
    settings.writeRaw(UserDefaultsPreferencesStore::key, stored);
    auto store = settings.store();
    AppPreferences loaded = store.load();
    const auto log = AppLog::recentEntries();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back().category, QStringLiteral("preferences"));
    EXPECT_EQ(log.back().level, AppLog::Level::warning);

    // A changed field lets the load after the save tell the new record from the plain defaults
    // that the unreadable text gave.
    loaded.zebraStriping = true;
    store.save(loaded);
    EXPECT_EQ(store.load(), loaded);
    EXPECT_EQ(settings.readRaw(UserDefaultsPreferencesStore::unreadableKey).toString(), stored);
}

TEST(UserDefaultsPreferencesStoreTest, ALaterUnreadableRecordDoesNotReplaceAnEarlierKeptOne) {
    TempSettings settings;
    auto store = settings.store();
    const QString first = QStringLiteral(R"({"pollingIntervalMs":"fast","pinnedProcesses":[{"pid":7,"startTimeUnixMs":1}]})");
    const QString second = QStringLiteral(R"({"zebraStriping":"yes"})");
    settings.writeRaw(UserDefaultsPreferencesStore::key, first);
    // The load puts the first text aside and the save then overwrites the main key, so from here
    // the kept copy is the only one.
    store.save(store.load());
    // Loading the same bad text again keeps no second copy of it.
    settings.writeRaw(UserDefaultsPreferencesStore::key, second);
    store.load();
    store.load();
    store.save(store.load());
    EXPECT_EQ(settings.readRaw(UserDefaultsPreferencesStore::unreadableKey).toString(), first);
    // The unnumbered key holds the first copy and further ones count from 2. The second text was
    // loaded three times, yet slot 3 stays empty.
    EXPECT_EQ(settings.readRaw(UserDefaultsPreferencesStore::unreadableKeyAt(2)).toString(), second);
    EXPECT_FALSE(settings.readRaw(UserDefaultsPreferencesStore::unreadableKeyAt(3)).isValid());
    EXPECT_TRUE(AppLog::recentEntries().back().message.contains(UserDefaultsPreferencesStore::unreadableKeyAt(2)));
}

TEST(UserDefaultsPreferencesStoreTest, AValueThatIsNotTextIsKeptAsideAndSurvivesTheNextSave) {
    // Hand-edited lines that the settings file reads as something other than text.
    const struct {
        const char *line;
        // The type QSettings gives the line when reading it. Commas outside quotes split a value
        // into a string list, and @Rect(...) is its notation for a QRect.
        QMetaType::Type readAs;
    } cases[] = {
        {R"(qlm.preferences={"pollingIntervalMs":500,"pinnedProcesses":[{"pid":7,"startTimeUnixMs":1}]})",
         QMetaType::QStringList},
        {"qlm.preferences=@Rect(1 2 3 4)", QMetaType::QRect},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        TempSettings settings;
        {
            // Written as raw bytes because QSettings would quote and escape the value, and it
            // would then read back as ordinary text.
            QFile file(settings.fileName);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(QByteArray("[General]\n") + c.line + '\n');
        }
        const QVariant original = settings.readRaw(UserDefaultsPreferencesStore::key);
        // Guards the premise: if the line read as text, the rest would only repeat the ordinary
        // unreadable case.
        ASSERT_EQ(original.typeId(), c.readAs);

        auto store = settings.store();
        AppPreferences loaded = store.load();
        EXPECT_EQ(loaded, withChannel(AppUpdateChannel::stable));
        const auto log = AppLog::recentEntries();
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(log.back().level, AppLog::Level::warning);
        EXPECT_TRUE(log.back().message.contains(UserDefaultsPreferencesStore::unreadableKey));

        // Loading again keeps no second copy; the save that follows replaces only the record.
        store.load();
        loaded.zebraStriping = true;
        store.save(loaded);
        EXPECT_EQ(store.load(), loaded);
        // Compared as a QVariant and not through toString(), so the kept copy must have the
        // original type as well as its content.
        EXPECT_EQ(settings.readRaw(UserDefaultsPreferencesStore::unreadableKey), original);
        EXPECT_FALSE(settings.readRaw(UserDefaultsPreferencesStore::unreadableKeyAt(2)).isValid());
    }
}

TEST(UserDefaultsPreferencesStoreTest, SavedRecordsLoadEqualWhateverTheInstalledVersion) {
    // The channel is stored with the record, so the beta of fullRecord() comes back even under
    // 1.5.1, where empty settings would give stable.
    for (const char *version : {"1.5.1", "1.5.1-beta.6"}) {
        TempSettings settings;
        auto store = settings.store(QString::fromLatin1(version));
        for (AppPreferences record : {AppPreferences::defaults(), fullRecord()}) {
            store.save(record);
            EXPECT_EQ(store.load(), record) << version;
            // A second store over the same file sees the save.
            EXPECT_EQ(settings.store(QString::fromLatin1(version)).load(), record);
        }
    }
}

TEST(UserDefaultsPreferencesStoreTest, TheStoredTextIgnoresTheLocale) {
    TempSettings settings;
    const QLocale previous;
    // Copied into a string because the buffer setlocale returns may be overwritten by the next
    // call.
    const std::string previousC = std::setlocale(LC_ALL, nullptr);
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // Where this locale is not installed, setlocale returns null and changes nothing, so only the
    // Qt locale differs.
    std::setlocale(LC_ALL, "de_DE.UTF-8");
    auto store = settings.store();
    store.save(fullRecord());
    const QString text = settings.readRaw(UserDefaultsPreferencesStore::key).toString();
    EXPECT_EQ(store.load(), fullRecord());
    // Both locales belong to the whole process and would carry over into later tests. The check
    // above is an EXPECT, which does not return early, so the restore is reached even when it
    // fails.
    QLocale::setDefault(previous);
    std::setlocale(LC_ALL, previousC.c_str());
    // German formatting would give 12,25, and that comma would break the JSON.
    EXPECT_TRUE(text.contains(QStringLiteral("\"cpuPercent\":12.25"))) << text.toStdString();
    // Reads the text written under the German locale again under the previous one.
    EXPECT_EQ(settings.store().load(), fullRecord());
}

TEST(UserDefaultsPreferencesStoreTest, SaveWritesEveryKeyAndDropsUnknownOnes) {
    TempSettings settings;
    settings.writeRaw(UserDefaultsPreferencesStore::key, QStringLiteral(R"({"legacyKey":true})"));
    auto store = settings.store();
    // The planted record has no known key, so the load gives defaults, and the save writes them
    // out in full without the unknown key.
    store.save(store.load());
    const auto json = nlohmann::json::parse(settings.readRaw(UserDefaultsPreferencesStore::key).toString().toStdString());
    EXPECT_FALSE(json.contains("legacyKey"));
    // Counts the top-level keys, so adding or removing a stored preference means changing this
    // number.
    EXPECT_EQ(json.size(), 16u);
    // The load took stable from the installed version 1.5.1; after the save it is an explicit
    // choice that a later version does not alter.
    EXPECT_EQ(json["updateChannel"], "stable");
}

TEST(UserDefaultsPreferencesStoreTest, NonFiniteFiguresFailTheSaveVisiblyAndKeepTheEarlierRecord) {
    TempSettings settings;
    auto store = settings.store();
    const AppPreferences earlier = fullRecord();
    store.save(earlier);
    // JSON has no notation for NaN or infinity, so the save is given up as a whole and the earlier
    // record stays.
    for (double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        AppPreferences broken = earlier;
        // The second row is spoiled, not the first, so a check that stopped after one process
        // would not pass.
        broken.savedTreeSnapshots[0].processes[1].treeCPUPercent = bad;
        store.save(broken);
        EXPECT_EQ(store.load(), earlier);
        const auto log = AppLog::recentEntries();
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(log.back().level, AppLog::Level::error);
        EXPECT_TRUE(log.back().message.contains(QStringLiteral("treeCPUPercent"))) << log.back().message.toStdString();
    }
}

TEST(UserDefaultsPreferencesStoreTest, ASettingsFileWithLinesThatDoNotParseIsLoggedAndReadAsFarAsItGoes) {
    const AppPreferences record = fullRecord();
    const struct {
        const char *what;
        QByteArray linesBefore;
        // True when a real saved record follows the bad line. It must then load in full, since a
        // format error is logged but does not discard what could still be read.
        bool withRecord;
    } cases[] = {
        {"a line without a value and no record", "[General]\nkey\n", false},
        {"a section left open before the record", "[General\n", true},
    };
    for (const auto &c : cases) {
        TempSettings settings;
        QByteArray recordLines;
        if (c.withRecord) {
            // Saving through the store yields the record exactly as QSettings encodes it; the file
            // is then rewritten with the bad line in front of those bytes.
            settings.store().save(record);
            QFile written(settings.fileName);
            ASSERT_TRUE(written.open(QIODevice::ReadOnly)) << c.what;
            recordLines = written.readAll();
        }
        QFile file(settings.fileName);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << c.what;
        file.write(c.linesBefore + recordLines);
        // QFile buffers its writes, so without closing it the load could see an incomplete file.
        file.close();

        const AppPreferences loaded = settings.store(QStringLiteral("1.0.0")).load();
        // Both directions are checked: the row without a record must not load equal to it.
        EXPECT_EQ(loaded == record, c.withRecord) << c.what;
        const auto log = AppLog::recentEntries();
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(log.back().level, AppLog::Level::warning) << c.what;
        EXPECT_EQ(log.back().category, QStringLiteral("preferences"));
        EXPECT_TRUE(log.back().message.contains(settings.fileName)) << log.back().message.toStdString();
        EXPECT_TRUE(log.back().message.contains(QStringLiteral("format error"))) << log.back().message.toStdString();
    }
}

TEST(UserDefaultsPreferencesStoreTest, UnwritableSettingsAreLogged) {
    // Folders cannot be created under /proc, not even by root, so the write fails whichever user
    // runs the tests. The save reports this through the log alone, having no return value.
    UserDefaultsPreferencesStore store({QStringLiteral("/proc/self/quillmoor/settings.conf"), QSettings::IniFormat},
                                       [] { return QStringLiteral("1.0.0"); });
    store.save(AppPreferences::defaults());
    const auto log = AppLog::recentEntries();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back().level, AppLog::Level::error);
    EXPECT_EQ(log.back().category, QStringLiteral("preferences"));
}

}  // namespace
