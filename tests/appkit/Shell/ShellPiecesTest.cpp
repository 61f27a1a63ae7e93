// Document opening, the command entries and their handlers, and the update check's notice.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QUrlQuery>

#include "FakeExternalActionTarget.h"
#include "Persistence/InMemoryPreferencesStore.h"
#include "Persistence/UserDefaultsPreferencesStore.h"
#include "Shell/AppUpdater.h"
#include "Shell/DocumentOpening.h"
#include "Shell/ExplorerCommands.h"
#include "Shell/ExternalActionRouter.h"

namespace quillmoor::appkit {
namespace {

using Query = core::ProcessLookupQuery;

// Checks how the shell turns outside input into actions: files and links into
// ExternalActionRequests, command ids into handler calls, and an update check into a notice.
// Recording objects, lambdas and test preferences stand in for the window, the mail program and
// the user's settings, and the tests read back what was collected. Commands run through
// ExplorerCommands::trigger with a bundle of handlers that includes the AppUpdater. The updater in
// turn takes its channel from the preferences store it was given.
TEST(DocumentOpening, UrlsAndPathsBecomeRequests) {
    struct Case {
        QUrl url;
        std::optional<ExternalActionRequest> expected;
    };
    const QUrl snapshot = QUrl::fromLocalFile(QStringLiteral("/home/demo/tree.qlmsnapshot"));
    // There are three outcomes: a local .qlmsnapshot file is opened, another local file becomes a
    // lookup by executable path, and a URL that is not a local file gives nullopt. A .desktop file
    // is looked up under its own path; it is not resolved here to the program it starts.
    const Case cases[] = {
        {snapshot, ExternalActionRequest::openSnapshot(snapshot)},
        // The extension is compared exactly.
        {QUrl::fromLocalFile(QStringLiteral("/home/demo/TREE.QLMSNAPSHOT")),
         ExternalActionRequest::inspect(Query::byExecutablePath(QStringLiteral("/home/demo/TREE.QLMSNAPSHOT")))},
        {QUrl::fromLocalFile(QStringLiteral("/usr/share/applications/firefox-esr.desktop")),
         ExternalActionRequest::inspect(
             Query::byExecutablePath(QStringLiteral("/usr/share/applications/firefox-esr.desktop")))},
        // Nothing remote is a document, nor fetched.
        {QUrl(QStringLiteral("https://example.org/tree.qlmsnapshot")), std::nullopt},
        {QUrl(QStringLiteral("smb://server/share/tree.qlmsnapshot")), std::nullopt},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(DocumentOpening::requestFor(c.url), c.expected) << qPrintable(c.url.toString());
    }

    EXPECT_EQ(DocumentOpening::requestForPath(QStringLiteral("/tmp/x.qlmsnapshot")),
              ExternalActionRequest::openSnapshot(QUrl::fromLocalFile(QStringLiteral("/tmp/x.qlmsnapshot"))));
    // A relative path is passed on as given, not made absolute.
    EXPECT_EQ(DocumentOpening::requestForPath(QStringLiteral("bin/tool")),
              ExternalActionRequest::inspect(Query::byExecutablePath(QStringLiteral("bin/tool"))));
}

TEST(DocumentOpening, FilesWithoutARouterAreDroppedAndOthersRoutedInOrder) {
    DocumentOpening::openFiles(nullptr, {QStringLiteral("/tmp/a.qlmsnapshot")});  // no crash, nothing kept

    ExternalActionRouter router;
    // The web link in the middle yields no request, and it must not end the run: the file after it
    // still has to reach the router.
    DocumentOpening::openUrls(&router, {QUrl::fromLocalFile(QStringLiteral("/tmp/a.qlmsnapshot")),
                                        QUrl(QStringLiteral("https://example.org/b")),
                                        QUrl::fromLocalFile(QStringLiteral("/usr/bin/bash"))});
    // Unattached, the router keeps the newest: the last local file.
    EXPECT_EQ(router.pending(),
              ExternalActionRequest::inspect(Query::byExecutablePath(QStringLiteral("/usr/bin/bash"))));
}

// Writes both kinds of call as text into one list, so a single comparison covers their order and
// their arguments.
class RecordingCommandTarget final : public CommandTarget {
public:
    QStringList calls;
    void showWelcomeTour() override { calls << QStringLiteral("welcome"); }
    void selectInspectorTab(core::InspectorTab tab) override {
        calls << QStringLiteral("tab:%1").arg(static_cast<int>(tab));
    }
};

// Reduces a menu to its ids in order, so one comparison catches a missing, added or moved entry.
QStringList ids(const std::vector<CommandEntry> &entries) {
    QStringList out;
    for (const CommandEntry &entry : entries) {
        out << entry.id;
    }
    return out;
}

TEST(ExplorerCommands, NormalAndUITestMenus) {
    EXPECT_EQ(ids(ExplorerCommands::entries(false)),
              (QStringList{"app.checkForUpdates", "help.showWelcome", "help.sendFeedback"}));
    // In UI test mode the update check gives way to five inspector tab entries, while the two help
    // entries stay at the end.
    const auto uiTest = ExplorerCommands::entries(true);
    EXPECT_EQ(ids(uiTest), (QStringList{"inspector.tab.overview", "inspector.tab.files", "inspector.tab.network",
                                        "inspector.tab.security", "inspector.tab.threads", "help.showWelcome",
                                        "help.sendFeedback"}));
    EXPECT_EQ(ExplorerCommands::title(uiTest[2]), QStringLiteral("Net"));
    EXPECT_EQ(uiTest[2].placement, CommandPlacement::inspectorTabsMenu);
    // Keyed titles are looked up, never shown as keys.
    for (const CommandEntry &entry : ExplorerCommands::entries(false)) {
        // A title equal to its key would mean that the lookup found no text for it.
        EXPECT_NE(ExplorerCommands::title(entry), entry.titleKey);
    }
}

TEST(ExplorerCommands, TriggersReachTheirHandlers) {
    RecordingCommandTarget target;
    QList<QUrl> opened;
    QStringList notices;
    core::InMemoryPreferencesStore preferences;
    // The false says this is not UI test mode; with true the updater stays silent, as the last
    // test shows.
    AppUpdater updater(preferences, false, [&](const QString &title, const QString &) { notices << title; });
    // The bundle holds plain pointers to the target and the updater, so both have to outlive it.
    const ExplorerCommands::Handlers handlers{&target, &updater, [&](const QUrl &url) { opened << url; }};

    EXPECT_TRUE(ExplorerCommands::trigger(QStringLiteral("inspector.tab.network"), handlers));
    EXPECT_TRUE(ExplorerCommands::trigger(QStringLiteral("help.showWelcome"), handlers));
    // The tab arrives as its enum value, counted from 0: the network tab is 2, the same place it
    // has in the UI test menu.
    EXPECT_EQ(target.calls, (QStringList{"tab:2", "welcome"}));

    EXPECT_TRUE(ExplorerCommands::trigger(QStringLiteral("help.sendFeedback"), handlers));
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].scheme(), QStringLiteral("mailto"));
    // A mailto URL has no host; the address is its path and the subject travels in the query.
    EXPECT_EQ(opened[0].path(), QString::fromLatin1(ExplorerCommands::kSupportAddress));
    // The spaces in the subject are encoded inside the URL, so it is fully decoded before the
    // comparison.
    EXPECT_EQ(QUrlQuery(opened[0]).queryItemValue(QStringLiteral("subject"), QUrl::FullyDecoded),
              QStringLiteral("Quillmoor Explorer Feedback"));

    // Checking says where updates come from.
    EXPECT_TRUE(ExplorerCommands::trigger(QStringLiteral("app.checkForUpdates"), handlers));
    EXPECT_EQ(notices, (QStringList{"Updates come from your package manager"}));

    // An id that no command has returns false, which lets a caller tell it from a handled one.
    EXPECT_FALSE(ExplorerCommands::trigger(QStringLiteral("file.print"), handlers));
}

TEST(AppUpdater, TheChannelFollowedDecidesTheReleaseNotesTheCheckShows) {
    core::AppPreferences stable;
    stable.updateChannel = core::AppUpdateChannel::stable;
    core::InMemoryPreferencesStore preferences(stable);
    QStringList texts;
    AppUpdater updater(preferences, false, [&](const QString &, const QString &text) { texts << text; });
    // Following stable means an empty set, not a set that contains the word stable.
    EXPECT_TRUE(updater.allowedChannels().isEmpty());
    updater.checkForUpdates();
    ASSERT_EQ(texts.size(), 1);
    // The beta address begins with this same text, so contains() would accept either one;
    // endsWith() tells them apart.
    EXPECT_TRUE(texts[0].endsWith(QStringLiteral("https://quillmoor.org/release-notes/"))) << qPrintable(texts[0]);

    // Switching to beta in the settings changes the next answer, without a restart.
    core::AppPreferences beta = stable;
    beta.updateChannel = core::AppUpdateChannel::beta;
    // Saved through the store the updater already holds. The updater is not rebuilt, so the new
    // answer shows that it did not keep the channel from its construction.
    preferences.save(beta);
    EXPECT_EQ(updater.allowedChannels(), (QSet<QString>{QStringLiteral("beta")}));
    updater.checkForUpdates();
    ASSERT_EQ(texts.size(), 2);
    EXPECT_TRUE(texts[1].endsWith(QStringLiteral("https://quillmoor.org/release-notes/beta/"))) << qPrintable(texts[1]);
}

TEST(AppUpdater, WithNothingStoredTheInstalledVersionPicksTheChannel) {
    // A version with a pre-release suffix follows beta, whether the suffix says rc or beta; plain
    // 1.5.1 follows stable.
    const struct {
        const char *version;
        bool beta;
    } cases[] = {{"2.0.0-rc.1", true}, {"1.5.1-beta.6", true}, {"1.5.1", false}};
    for (const auto &c : cases) {
        // A new folder for each case means settings.conf starts out missing, so no stored channel
        // can override the one derived from the version.
        QTemporaryDir folder;
        // The version comes from a function, which lets each case pose as a different
        // installation.
        core::UserDefaultsPreferencesStore store({folder.filePath(QStringLiteral("settings.conf")), QSettings::IniFormat},
                                                 [version = QString::fromLatin1(c.version)] { return version; });
        const AppUpdater updater(store, false, {});
        EXPECT_EQ(updater.allowedChannels().contains(QStringLiteral("beta")), c.beta) << c.version;
        EXPECT_EQ(updater.releaseNotesUrl().path().endsWith(QStringLiteral("/beta/")), c.beta) << c.version;
    }
}

TEST(AppUpdater, NothingRunsInUITestMode) {
    int notices = 0;
    core::InMemoryPreferencesStore preferences;
    AppUpdater updater(preferences, true, [&](const QString &, const QString &) { ++notices; });
    EXPECT_FALSE(updater.isOffered());
    // Called directly although the check is not offered: hiding the entry is not enough, the call
    // itself must do nothing too.
    updater.checkForUpdates();
    EXPECT_EQ(notices, 0);
}

}  // namespace
}  // namespace quillmoor::appkit
