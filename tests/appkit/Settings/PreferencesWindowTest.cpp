/*
 * Runs the settings window against a fake session and follows the preferences record in both
 * directions. A control changes the record, the session announces it, and the window renders it
 * again and handles a real difference by saving and by restarting the inspector loop. The fake
 * logs these calls, so the tests can fix their order and number. Changes are handled only while
 * the window is shown, and opening it takes the current record as already seen. Further tests
 * cover the tabs, the window's height, the notes and the links.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTabWidget>
#include <gtest/gtest.h>

#include "Settings/PreferencesWindow.h"
#include "Settings/SettingsLinks.h"
#include "SettingsFakes.h"

using namespace quillmoor::appkit;
using namespace quillmoor::appkit::testing;
using quillmoor::core::AppPreferences;
using quillmoor::core::AppUpdateChannel;
using quillmoor::core::NetworkThroughputStatus;

namespace {

// The window is left closed here, because several tests store values or make changes before it is
// first shown.
struct WindowFixture {
    FakeSettingsSession session;
    FakeHelperRegistration helper;
    FakeSettingsDialogs dialogs;
    PreferencesWindow window{session, helper, dialogs, QLocale(QLocale::English)};

    WindowFixture() { session.announcesTo = &window; }

    template <typename T>
    T *find(const char *name) const {
        return findNamed<T>(window, name);
    }
    // Plays a change made outside the window: an edited copy goes through setPreferences, the way
    // that announces it. Tests that write to session.record directly bypass that call.
    void set(const std::function<void(AppPreferences &)> &edit) {
        AppPreferences copy = session.record;
        edit(copy);
        session.setPreferences(copy);
    }
};

TEST(PreferencesWindowTest, PickersShowTheStoredValueAndNothingForValuesThatAreNotChoices) {
    // An index of -1 is a combo box with nothing selected. A stored value must match a choice
    // exactly: 300 ms is not rounded to the 250 ms choice, and "Roomy" is not taken for "roomy".
    // The inspector values stay above 500 ms, since a lower one would be raised by the change made
    // below and the records would differ.
    const struct {
        const char *picker;
        std::function<void(AppPreferences &)> store;
        int shownIndex;
    } cases[] = {
        {"qlm.settings.pollingInterval", [](AppPreferences &p) { p.pollingIntervalMs = 250; }, 0},
        {"qlm.settings.pollingInterval", [](AppPreferences &p) { p.pollingIntervalMs = 5000; }, 4},
        {"qlm.settings.pollingInterval", [](AppPreferences &p) { p.pollingIntervalMs = 300; }, -1},
        {"qlm.settings.pollingInterval", [](AppPreferences &p) { p.pollingIntervalMs = 0; }, -1},
        {"qlm.settings.inspectorRefresh", [](AppPreferences &p) { p.inspectorRefreshIntervalMs = 2000; }, 1},
        {"qlm.settings.inspectorRefresh", [](AppPreferences &p) { p.inspectorRefreshIntervalMs = 10000; }, 3},
        {"qlm.settings.inspectorRefresh", [](AppPreferences &p) { p.inspectorRefreshIntervalMs = 1500; }, -1},
        {"qlm.settings.density", [](AppPreferences &p) { p.density = QStringLiteral("compact"); }, 0},
        {"qlm.settings.density", [](AppPreferences &p) { p.density = QStringLiteral("roomy"); }, 2},
        {"qlm.settings.density", [](AppPreferences &p) { p.density = QStringLiteral("Roomy"); }, -1},
        {"qlm.settings.density", [](AppPreferences &p) { p.density = QString(); }, -1},
        {"qlm.settings.updateChannel", [](AppPreferences &p) { p.updateChannel = AppUpdateChannel::stable; }, 0},
        {"qlm.settings.updateChannel", [](AppPreferences &p) { p.updateChannel = AppUpdateChannel::beta; }, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.picker);
        WindowFixture f;
        // Written straight into the record before the window opens, so the first rendering has to
        // pick it up without an announcement.
        c.store(f.session.record);
        const AppPreferences stored = f.session.record;
        f.window.show();
        auto *picker = f.find<QComboBox>(c.picker);
        ASSERT_NE(picker, nullptr);
        EXPECT_EQ(picker->currentIndex(), c.shownIndex);
        // Showing, and a change elsewhere that re-renders the picker, never rewrite the value.
        f.set([](AppPreferences &p) { p.zebraStriping = !p.zebraStriping; });
        EXPECT_EQ(picker->currentIndex(), c.shownIndex);
        // The whole record is compared, so a picker that found no match and wrote back a choice of
        // its own would be caught: a stored 300 ms must still be 300 ms here.
        AppPreferences expected = stored;
        expected.zebraStriping = !expected.zebraStriping;
        EXPECT_EQ(f.session.record, expected);
    }
}

TEST(PreferencesWindowTest, ControlsWriteTheirFieldOnly) {
    WindowFixture f;
    f.window.show();
    // setCurrentIndex emits currentIndexChanged, and only if the index differs from the current
    // one; the activated signal is kept for choices made by the user.
    f.find<QComboBox>("qlm.settings.pollingInterval")->setCurrentIndex(3);
    f.find<QComboBox>("qlm.settings.density")->setCurrentIndex(0);
    f.find<QComboBox>("qlm.settings.updateChannel")->setCurrentIndex(1);
    f.find<QCheckBox>("qlm.settings.activityGutter")->click();
    f.find<QCheckBox>("qlm.settings.pauseOnBackground")->click();
    // Starting from the defaults, equality shows that no other field was touched. Each click flips
    // its box: the gutter goes from off to on, the pause from on to off.
    AppPreferences expected = AppPreferences::defaults();
    expected.pollingIntervalMs = 2500;
    expected.density = QStringLiteral("compact");
    expected.updateChannel = AppUpdateChannel::beta;
    expected.activityGutter = true;
    expected.pauseOnBackground = false;
    EXPECT_EQ(f.session.record, expected);
}

TEST(PreferencesWindowTest, OneDistinctChangeIsSavedThriceAndRestartsTheInspectorLoopOnce) {
    WindowFixture f;
    f.window.show();
    // Drops what opening the window logged, so that the list below holds the click's calls alone.
    f.session.clearLog();
    f.find<QCheckBox>("qlm.settings.freezeOnSelection")->click();
    // One click gives a save before, between and after the other steps. The exact list fixes the
    // order as well as the number.
    EXPECT_EQ(f.session.calls, (QStringList{"save", "freeze", "inspector", "save", "network", "save"}));
    ASSERT_EQ(f.session.saves.size(), 3u);
    for (const AppPreferences &saved : f.session.saves) EXPECT_TRUE(saved.freezeOnSelection);
    EXPECT_EQ(f.session.inspectorLoopRestarts, 1);
    EXPECT_TRUE(f.session.freezeOnSelection);

    // Writing the value the field already holds announces the record but changes nothing.
    f.session.clearLog();
    // Emits the signal by hand: click() would flip the box, and setChecked(true) on a box that is
    // already checked would emit nothing.
    f.find<QCheckBox>("qlm.settings.freezeOnSelection")->toggled(true);
    EXPECT_EQ(f.session.announcements, 1);
    EXPECT_TRUE(f.session.saves.empty());
    EXPECT_EQ(f.session.inspectorLoopRestarts, 0);
}

TEST(PreferencesWindowTest, AChangeMadeElsewhereIsHandledOnlyWhileTheWindowIsShown) {
    WindowFixture f;
    // The new filter makes the record truly different, so the missing saves are due to the closed
    // window and not to an unchanged record.
    f.set([](AppPreferences &p) { p.savedFilters.push_back({QUuid::createUuid(), QStringLiteral("a"), QStringLiteral("b")}); });
    EXPECT_TRUE(f.session.saves.empty());

    f.window.show();
    // A change to the pinned processes takes the same way as a click on a control: three saves and
    // one restart.
    f.set([](AppPreferences &p) { p.pinnedProcesses.push_back({42, 7}); });
    EXPECT_EQ(f.session.saves.size(), 3u);
    EXPECT_EQ(f.session.inspectorLoopRestarts, 1);

    f.window.hide();
    f.session.clearLog();
    f.set([](AppPreferences &p) { p.pinnedProcesses.clear(); });
    EXPECT_TRUE(f.session.saves.empty());
    // Showing again takes the current record as seen: nothing is handled until it changes.
    f.window.show();
    EXPECT_TRUE(f.session.saves.empty());
}

TEST(PreferencesWindowTest, AnInspectorIntervalBelowTheFloorIsRaisedAndHandledOnceMore) {
    WindowFixture f;
    // Opening only takes the record as seen, so the low value stays until the click below causes a
    // change to be handled.
    f.session.record.inspectorRefreshIntervalMs = 100;
    f.window.show();
    f.find<QCheckBox>("qlm.settings.zebraStriping")->click();
    EXPECT_EQ(f.session.record.inspectorRefreshIntervalMs, 500);
    EXPECT_EQ(f.session.inspectorLoopRestarts, 2);
    // The click's change is first saved with 100 still in it. Raising the interval to 500 changes
    // the record again, and that is handled as a change of its own: 2 times 3 saves and 2
    // restarts. At 500 there is nothing left to raise, so no third round follows.
    EXPECT_EQ(f.session.saves.size(), 6u);
    EXPECT_EQ(f.session.saves.front().inspectorRefreshIntervalMs, 100);
    EXPECT_EQ(f.session.saves.back().inspectorRefreshIntervalMs, 500);
}

TEST(PreferencesWindowTest, OpeningShowsThePollingTabWhateverWasShownBefore) {
    WindowFixture f;
    f.window.show();
    EXPECT_EQ(f.helper.calls, QStringList{"refresh"});
    f.window.selectTab(PreferencesTab::privacy);
    f.window.hide();
    // Selected while the window is hidden, and dropped just the same at the next opening.
    f.window.selectTab(PreferencesTab::helper);
    f.window.show();
    EXPECT_EQ(f.window.selectedTab(), PreferencesTab::polling);
    // One refresh for each opening; selecting the helper tab in between has asked for none.
    EXPECT_EQ(f.helper.calls, (QStringList{"refresh", "refresh"}));
    EXPECT_EQ(f.window.width(), PreferencesWindow::fixedWidth);
    EXPECT_EQ(f.window.windowTitle(), QStringLiteral("Settings"));
    ASSERT_EQ(f.window.tabs()->count(), 5);
    EXPECT_EQ(f.window.tabs()->tabText(0), QStringLiteral("Polling"));
    EXPECT_EQ(f.window.tabs()->tabText(4), QStringLiteral("Privacy"));
}

// No tab scrolls and the tallest one fills the window: there is no empty band under every tab.
TEST(PreferencesWindowTest, TheWindowIsAsTallAsItsTallestTab) {
    WindowFixture f;
    f.window.show();
    // Sizes are settled only once the window is really on the screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f.window));
    EXPECT_EQ(f.window.width(), PreferencesWindow::fixedWidth);
    // A starting value that no tab can exceed, since a page's viewport is not taller than the
    // window around it.
    int spareOfFullest = f.window.height();
    for (const PreferencesTabItem &item : preferencesTabs) {
        f.window.selectTab(item.tab);
        // Lets the pending layout run, so that the sizes read below belong to the tab just
        // selected.
        QCoreApplication::processEvents();
        auto *page = qobject_cast<QScrollArea *>(f.window.tabPage(item.tab));
        ASSERT_NE(page, nullptr);
        // A scroll range of 0 means that the content fits into the viewport.
        EXPECT_EQ(page->verticalScrollBar()->maximum(), 0) << item.objectName;
        const QWidget *content = page->widget();
        int needed = content->minimumSizeHint().height();
        // Wrapped text grows taller as it gets narrower, so the height at the real width can
        // exceed the minimum hint; the larger of the two counts.
        if (content->hasHeightForWidth()) needed = std::max(needed, content->heightForWidth(page->viewport()->width()));
        // The smallest spare height belongs to the tallest tab. With a viewport of 400, tabs that
        // need 300 and 399 leave 100 and 1, and the 1 passes the checks below. A tallest tab of
        // 390 would leave 10, an empty band under every tab, and a negative value would mean
        // content that is cut off.
        spareOfFullest = std::min(spareOfFullest, page->viewport()->height() - needed);
    }
    EXPECT_GE(spareOfFullest, 0);
    EXPECT_LE(spareOfFullest, 2) << f.window.height();
}

TEST(PreferencesWindowTest, NotesFollowTheRecordAtOnce) {
    // The unavailable note needs both the option switched on and one of the unavailable statuses:
    // the first row has such a status but the option off, so no note. The statuses active,
    // throttled and disabled give none even with the option on. The other note depends on the beta
    // channel.
    const struct {
        AppUpdateChannel channel;
        bool networkOn;
        NetworkThroughputStatus status;
        bool leaveBetaNote;
        bool unavailableNote;
    } cases[] = {
        {AppUpdateChannel::beta, false, NetworkThroughputStatus::unavailableMissingNettop, true, false},
        {AppUpdateChannel::stable, true, NetworkThroughputStatus::unavailableMissingNettop, false, true},
        {AppUpdateChannel::stable, true, NetworkThroughputStatus::unavailableCommandFailed, false, true},
        {AppUpdateChannel::stable, true, NetworkThroughputStatus::unavailableParseFailed, false, true},
        {AppUpdateChannel::stable, true, NetworkThroughputStatus::active, false, false},
        {AppUpdateChannel::stable, true, NetworkThroughputStatus::throttled, false, false},
        {AppUpdateChannel::stable, true, NetworkThroughputStatus::disabled, false, false},
    };
    for (const auto &c : cases) {
        WindowFixture f;
        f.session.status = c.status;
        f.window.show();
        // Both fields change in one announcement after the window is shown, so the notes must
        // follow the change and not just the state at opening.
        f.set([&c](AppPreferences &p) {
            p.updateChannel = c.channel;
            p.networkThroughputEnabled = c.networkOn;
        });
        // Asked through isHidden(), because a note on a tab other than the selected one would
        // count as not visible in any case.
        EXPECT_EQ(!f.find<QLabel>("qlm.settings.leaveBetaNote")->isHidden(), c.leaveBetaNote);
        EXPECT_EQ(!f.find<QLabel>("qlm.settings.networkUnavailableNote")->isHidden(), c.unavailableNote);
    }
}

TEST(PreferencesWindowTest, OnboardingButtonsAndLinksGoThroughTheSession) {
    WindowFixture f;
    f.window.show();
    f.session.clearLog();
    f.find<QPushButton>("qlm.settings.showWelcome")->click();
    f.find<QPushButton>("qlm.settings.resetWelcome")->click();
    EXPECT_EQ(f.session.calls, (QStringList{"showWelcomeTour", "resetOnboarding"}));
    f.find<QPushButton>("qlm.settings.privacyPolicy")->click();
    f.find<QPushButton>("qlm.settings.betaWebsite")->click();
    // The links are handed to the dialogs object, and the fake keeps them in the order of the
    // clicks.
    ASSERT_EQ(f.dialogs.opened.size(), 2u);
    EXPECT_EQ(f.dialogs.opened[0], SettingsLinks::privacyPolicy(QLocale(QLocale::English)));
    EXPECT_EQ(f.dialogs.opened[1], SettingsLinks::betaReleases());
}

TEST(SettingsLinksTest, ThePolicyIsGermanForEveryGermanLocaleAndEnglishOtherwise) {
    // The language alone decides, not the country: Austria and Switzerland get "de" like Germany,
    // while French and the C locale fall back to "en".
    const struct {
        QLocale locale;
        const char *language;
    } cases[] = {
        {QLocale(QLocale::German, QLocale::Germany), "de"},
        {QLocale(QLocale::German, QLocale::Austria), "de"},
        {QLocale(QLocale::German, QLocale::Switzerland), "de"},
        {QLocale(QLocale::French, QLocale::France), "en"},
        {QLocale(QLocale::English, QLocale::UnitedStates), "en"},
        {QLocale::c(), "en"},
    };
    for (const auto &c : cases) {
        const QUrl url = SettingsLinks::privacyPolicy(c.locale);
        EXPECT_TRUE(url.isValid());
        // The slashes on both sides make the language a whole path segment: a path ending in
        // "/de/" passes, one that merely ends in "de" does not.
        EXPECT_TRUE(url.path().endsWith(QStringLiteral("/") + QString::fromLatin1(c.language) + QStringLiteral("/")))
            << url.toString().toStdString();
    }
    EXPECT_TRUE(SettingsLinks::betaReleases().isValid());
}

}  // namespace
