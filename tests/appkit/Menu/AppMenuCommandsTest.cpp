// The application's own items in the menu bar: File (Settings…, the update check, Quit) and Help (the
// welcome tour, feedback, and in UI-test mode the inspector tabs), installed once however often the
// installer runs, each reaching what it stands for.
#include <QCoreApplication>
#include <QEvent>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QSignalSpy>

#include <functional>

#include "../Actions/ActionTestSupport.h"
#include "Menu/AppMenuInstaller.h"
#include "Persistence/InMemoryPreferencesStore.h"
#include "Shell/AppUpdater.h"

namespace quillmoor::appkit::testing {
namespace {

// Checks that installing the application's menus gives a window one set of items in a fixed order,
// and that choosing an item has its effect on the coordinator, the updater or the windows. Each
// test makes a ready coordinator, installs the menus into a main window and finds items by object
// name or by command id. The fixture's updater writes its notices into a vector, but only tests
// that hand it to the installer use it. Where menus are installed twice, pending deletions are
// carried out before anything is counted.
QMenu *topLevelMenu(QMainWindow &window, const char *objectName) {
    for (QAction *action : window.menuBar()->actions()) {
        if (action->menu() && action->menu()->objectName() == QLatin1String(objectName)) return action->menu();
    }
    return nullptr;
}

// The object names of a menu's items, "-" for a separator, as a reader of the menu meets them.
QStringList itemNames(const QMenu &menu) {
    QStringList names;
    // An item without an object name gives an empty entry instead of being skipped, so an
    // unexpected item still makes the comparison fail.
    for (QAction *action : menu.actions()) names << (action->isSeparator() ? QStringLiteral("-") : action->objectName());
    return names;
}

class AppMenuCommandsTest : public ActionFixture {
protected:
    // A message the updater wanted to show, kept here for checking instead of being displayed.
    struct Notice {
        QString title;
        QString text;
    };
    // Objects given to deleteLater go away only when their event is delivered, and these tests run
    // no event loop of their own. This delivers those events at once, for all objects.
    void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    // This vector and the preferences come before the updater on purpose. Members are built in
    // order and destroyed in reverse, so both exist for as long as the updater that uses them.
    std::vector<Notice> notices;
    core::InMemoryPreferencesStore updaterPreferences;
    AppUpdater updater{updaterPreferences, false,
                       [this](const QString &title, const QString &text) { notices.push_back({title, text}); }};
};

TEST_F(AppMenuCommandsTest, InstallingTwiceKeepsFileAndHelpItemsOnceAndTheMenusInOrder) {
    AppCoordinator &c = makeReady({ownRow(1, 0, "init")});
    QMainWindow window;
    installAppMenus(window, c);
    flushDeletes();
    // The second run differs from the first by passing an updater, and must still leave a single
    // update item.
    installAppMenus(window, c, &updater);
    flushDeletes();

    QStringList names;
    for (QAction *action : window.menuBar()->actions()) names << action->menu()->objectName();
    EXPECT_EQ(names, (QStringList{QStringLiteral("qlm.menu.file"), QStringLiteral("qlm.menu.view"),
                                  QStringLiteral("qlm.menu.process"), QStringLiteral("qlm.menu.polling"),
                                  QStringLiteral("qlm.menu.window"), QStringLiteral("qlm.menu.help")}));
    EXPECT_EQ(window.menuBar()->actions().constFirst()->text(), l10n("menu.file"));
    EXPECT_EQ(window.menuBar()->actions().constLast()->text(), l10n("menu.help"));
    EXPECT_EQ(itemNames(*topLevelMenu(window, "qlm.menu.file")),
              (QStringList{QStringLiteral("qlm.menu.app.settings"), QStringLiteral("qlm.menu.app.checkForUpdates"),
                           QStringLiteral("-"), QStringLiteral("qlm.menu.app.quit")}));
    // Without UI-test mode Help has just these two items and no inspector tabs.
    EXPECT_EQ(itemNames(*topLevelMenu(window, "qlm.menu.help")),
              (QStringList{QStringLiteral("qlm.menu.help.showWelcome"), QStringLiteral("qlm.menu.help.sendFeedback")}));
}

TEST_F(AppMenuCommandsTest, ItemsKeepTheirTitlesAndShortcutsInAnExistingMenuBar) {
    AppCoordinator &c = makeReady({ownRow(1, 0, "init")});
    QMainWindow window;
    // This menu has the expected title but no object name, so the installer can recognise it only
    // by the title. It is not renamed either, which is why the lookup by object name below finds
    // nothing.
    QMenu *file = window.menuBar()->addMenu(l10n("menu.file"));
    QAction *ownItem = file->addAction(QStringLiteral("Open Recent"));
    AppMenuInstaller &menus = installAppMenus(window, c, &updater);
    flushDeletes();

    EXPECT_EQ(topLevelMenu(window, "qlm.menu.file"), nullptr) << "the existing File menu is used, not a second one";
    // File, View, Process, Polling, Window and Help. A second File menu would make seven.
    EXPECT_EQ(window.menuBar()->actions().count(), 6);
    // Settings first, Quit last, the menu's own items between.
    EXPECT_EQ(file->actions().constFirst(), menus.command(QString::fromLatin1(AppMenuInstaller::kSettings)));
    EXPECT_EQ(file->actions().constLast(), menus.command(QString::fromLatin1(AppMenuInstaller::kQuit)));
    EXPECT_TRUE(file->actions().contains(ownItem));

    // Titles are given as keys and compared through the same lookup the program uses, so the test
    // does not depend on the language. An empty key sequence means the item must have no shortcut.
    struct Case {
        const char *id;
        const char *titleKey;
        QKeySequence shortcut;
    };
    const Case cases[] = {
        {AppMenuInstaller::kSettings, "menu.settings", QKeySequence(QStringLiteral("Ctrl+,"))},
        {AppMenuInstaller::kQuit, "menu.quit", QKeySequence(QStringLiteral("Ctrl+Q"))},
        {"app.checkForUpdates", "menu.checkForUpdates", QKeySequence()},
        {"help.showWelcome", "menu.showWelcome", QKeySequence()},
        {"help.sendFeedback", "menu.sendFeedback", QKeySequence()},
    };
    for (const Case &k : cases) {
        QAction *action = menus.command(QString::fromLatin1(k.id));
        ASSERT_NE(action, nullptr) << k.id;
        EXPECT_EQ(action->text(), l10n(k.titleKey)) << k.id;
        EXPECT_EQ(action->shortcut(), k.shortcut) << k.id;
        EXPECT_TRUE(action->isEnabled()) << k.id;
    }
}

TEST_F(AppMenuCommandsTest, EachItemReachesWhatItStandsFor) {
    AppCoordinator &c = makeReady({ownRow(1, 0, "init")});
    QMainWindow window;
    window.show();
    // Must come before the loop below, which requires that the welcome tour is not showing until
    // its item is chosen.
    c.completeOnboarding();  // a first start shows the tour by itself
    ASSERT_FALSE(c.showWelcome());
    QSignalSpy settingsRequests(&c, &AppCoordinator::settingsWindowRequested);
    AppMenuInstaller &menus = installAppMenus(window, c, &updater);
    // Another window of the program, such as a snapshot window: Quit ends the program all the same.
    QWidget snapshotWindow;
    snapshotWindow.show();

    // The check runs twice, before and after the trigger. It must go from false to true, so an
    // effect left over from an earlier case cannot pass for this one.
    struct Case {
        const char *id;
        std::function<bool()> happened;
    };
    // Quit has to be the last case, because it closes the windows the others work with.
    const Case cases[] = {
        {AppMenuInstaller::kSettings, [&] { return settingsRequests.count() == 1; }},
        {"help.showWelcome", [&] { return c.showWelcome(); }},
        {"app.checkForUpdates",
         [&] {
             return notices.size() == 1 && notices[0].title == l10n("update.systemManaged.title") &&
                    notices[0].text.startsWith(l10n("update.systemManaged.body"));
         }},
        {AppMenuInstaller::kQuit, [&] { return !window.isVisible() && !snapshotWindow.isVisible(); }},
    };
    for (const Case &k : cases) {
        EXPECT_FALSE(k.happened()) << k.id << " before its item was chosen";
        menus.command(QString::fromLatin1(k.id))->trigger();
        // Checked right after the trigger with no events processed, so each effect has to happen
        // within the call.
        EXPECT_TRUE(k.happened()) << k.id;
    }
    EXPECT_EQ(settingsRequests.count(), 1) << "no other item asks for the settings window";
}

TEST_F(AppMenuCommandsTest, WithoutAGivenUpdaterTheCheckStillTellsWhereUpdatesComeFrom) {
    AppCoordinator &c = makeReady({ownRow(1, 0, "init")});
    QMainWindow window;
    window.show();
    AppMenuInstaller &menus = installAppMenus(window, c);
    // The trigger must return while the message box is still open. A box that ran its own event
    // loop would hold the test here.
    menus.command(QStringLiteral("app.checkForUpdates"))->trigger();
    auto *box = window.findChild<QMessageBox *>();
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->text().startsWith(l10n("update.systemManaged.body"))) << qPrintable(box->text());
    box->close();
    // The fixture's updater was not handed to the installer, so its list stays empty and the
    // message came from elsewhere.
    EXPECT_TRUE(notices.empty());
}

TEST_F(AppMenuCommandsTest, InUITestModeHelpSwitchesTheInspectorTabAndOffersNoUpdateCheck) {
    // Set before the coordinator is made and the menus are installed, since the choice of items
    // depends on it.
    uiTestActive = true;
    AppCoordinator &c = makeReady({ownRow(1, 0, "init")});
    QMainWindow window;
    installAppMenus(window, c);
    flushDeletes();
    AppMenuInstaller &menus = installAppMenus(window, c);
    flushDeletes();

    // An id with no item gives null, so callers have to check before using the result.
    EXPECT_EQ(menus.command(QStringLiteral("app.checkForUpdates")), nullptr);
    EXPECT_EQ(itemNames(*topLevelMenu(window, "qlm.menu.file")),
              (QStringList{QStringLiteral("qlm.menu.app.settings"), QStringLiteral("-"),
                           QStringLiteral("qlm.menu.app.quit")}));
    QMenu *help = topLevelMenu(window, "qlm.menu.help");
    ASSERT_NE(help, nullptr);
    // This search also finds a submenu that is waiting to be deleted, so without the flush above a
    // leftover from the first run could be counted as a second one.
    const QList<QMenu *> tabMenus = help->findChildren<QMenu *>(QStringLiteral("qlm.menu.inspectorTabs"));
    ASSERT_EQ(tabMenus.count(), 1);
    EXPECT_EQ(tabMenus[0]->actions().count(), 5);

    struct Case {
        const char *id;
        core::InspectorTab tab;
    };
    // Each case picks a tab other than the one before it, so a later check cannot pass on the
    // previous selection.
    const Case cases[] = {
        {"inspector.tab.threads", core::InspectorTab::threads},
        {"inspector.tab.network", core::InspectorTab::network},
        {"inspector.tab.overview", core::InspectorTab::overview},
    };
    for (const Case &k : cases) {
        menus.command(QString::fromLatin1(k.id))->trigger();
        EXPECT_EQ(c.inspectorStore().selectedTab(), k.tab) << k.id;
    }
}

TEST_F(AppMenuCommandsTest, WithTheCoordinatorGoneOnlyQuitAndFeedbackStayEnabled) {
    AppCoordinator &c = makeReady({ownRow(1, 0, "init")});
    QMainWindow window;
    window.show();
    AppMenuInstaller &menus = installAppMenus(window, c);
    // The coordinator is destroyed here, which leaves the reference c dangling; it must not be
    // used from this line on.
    coordinator.reset();
    // Validation is what brings the enabled states up to date, so it is run by hand before they
    // are read.
    menus.validate();

    EXPECT_FALSE(menus.command(QString::fromLatin1(AppMenuInstaller::kSettings))->isEnabled());
    EXPECT_FALSE(menus.command(QStringLiteral("help.showWelcome"))->isEnabled());
    EXPECT_FALSE(menus.command(QStringLiteral("app.checkForUpdates"))->isEnabled());
    EXPECT_TRUE(menus.command(QStringLiteral("help.sendFeedback"))->isEnabled());
    QAction *quit = menus.command(QString::fromLatin1(AppMenuInstaller::kQuit));
    EXPECT_TRUE(quit->isEnabled());
    // Reached anyway (its shortcut fired before validation ran), Settings does nothing rather than crash.
    menus.command(QString::fromLatin1(AppMenuInstaller::kSettings))->trigger();
    quit->trigger();
    // Quit has to close the window without help from the coordinator, which no longer exists.
    EXPECT_FALSE(window.isVisible());
}

}  // namespace
}  // namespace quillmoor::appkit::testing
