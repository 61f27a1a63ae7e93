// Installing the menus into a window's menu bar: order, idempotence, the tree-scoped keys and a coordinator
// that has gone.
#include <QCoreApplication>
#include <QEvent>
#include <QKeySequence>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

#include "../Actions/ActionTestSupport.h"
#include "Menu/AppMenuInstaller.h"

namespace quillmoor::appkit::testing {
namespace {

using A = AppMenuAction;

// Both helpers read the live window instead of asking the installer, so the tests compare what a
// user of the menu bar would find.
class AppMenuInstallerTest : public ActionFixture {
protected:
    // A menu's title is the text of the action that stands for it in the bar, so walking the bar's
    // actions gives the titles from left to right.
    static QStringList topLevelTitles(QMainWindow &window) {
        QStringList titles;
        for (QAction *action : window.menuBar()->actions()) titles << action->text();
        return titles;
    }
    // findChildren searches the whole object tree below the window, so items inside submenus count
    // too. An item waiting for deleteLater is still a child, which is why the tests flush deferred
    // deletes before counting.
    static int managedCount(QMainWindow &window) {
        int count = 0;
        for (QAction *action : window.findChildren<QAction *>()) {
            if (action->property("qlmMenuAction").isValid()) ++count;
        }
        return count;
    }
};

TEST_F(AppMenuInstallerTest, InstallingTwiceAddsNothingAndKeepsTheMenusInOrder) {
    AppCoordinator &c = makeReady({ownRow(1, 0, "init"), ownRow(10, 1, "shell")});
    QMainWindow window;
    window.menuBar()->addMenu(QStringLiteral("File"));
    QMenu *help = window.menuBar()->addMenu(QStringLiteral("Help"));
    // File has no object name while Help gets one, and the expected order below puts the four
    // installed menus between the two.
    help->setObjectName(QStringLiteral("qlm.menu.help"));

    AppMenuInstaller &first = installAppMenus(window, c);
    // Outside a running event loop, deferred deletes wait until they are asked for by type.
    // Without this call a replaced item could still be counted, and the two counts would differ
    // for the wrong reason.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);  // let replaced items go
    const QStringList titles = topLevelTitles(window);
    const int count = managedCount(window);
    AppMenuInstaller &second = installAppMenus(window, c);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The second call must hand back the installer already attached to this window, not build
    // another one beside it.
    EXPECT_EQ(&first, &second);
    EXPECT_EQ(topLevelTitles(window), titles);
    EXPECT_EQ(managedCount(window), count);
    EXPECT_EQ(titles, (QStringList{QStringLiteral("File"), l10n("menu.view"), l10n("menu.process"), l10n("menu.polling"),
                                   l10n("menu.window"), QStringLiteral("Help")}));
    for (A action : allAppMenuActions()) EXPECT_NE(second.action(action), nullptr) << appMenuActionName(action);

    // The unmodified Backspace and Escape stay the tree's: they never act from the window.
    EXPECT_EQ(second.action(A::quitProcess)->shortcutContext(), Qt::WidgetShortcut);
    EXPECT_EQ(second.action(A::exitSubtreeFocus)->shortcutContext(), Qt::WidgetShortcut);
    // copyPID is the contrast: its key works from anywhere in the window, so the narrow context
    // above belongs to particular items and is not a general setting.
    EXPECT_EQ(second.action(A::copyPID)->shortcutContext(), Qt::WindowShortcut);
}

TEST_F(AppMenuInstallerTest, AMenuBarThatLostTheMenusGetsThemBackOnce) {
    AppCoordinator &c = makeReady({ownRow(1, 0, "init")});
    QMainWindow window;
    installAppMenus(window, c);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const int count = managedCount(window);
    // A rebuilt menu bar: the Process and Polling menus are gone, View and Window kept their items.
    for (QAction *action : window.menuBar()->actions()) {
        // The name is copied out before anything is deleted. Each top-level action here belongs to
        // a menu, so menu() can be followed without a check.
        const QString name = action->menu()->objectName();
        if (name == QLatin1String("qlm.menu.process") || name == QLatin1String("qlm.menu.polling")) {
            // actions() returned a copy of the list, so taking entries out of the bar does not
            // disturb the loop. The action belongs to its menu and dies with it, so it must not be
            // touched after the delete.
            window.menuBar()->removeAction(action);
            delete action->menu();
        }
    }
    AppMenuInstaller &menus = installAppMenus(window, c);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // An equal count covers both directions: the items of the deleted menus were made again, and
    // those of the surviving menus were not doubled.
    EXPECT_EQ(managedCount(window), count);
    EXPECT_EQ(topLevelTitles(window).count(l10n("menu.process")), 1);
    EXPECT_TRUE(menus.action(A::forceQuit) != nullptr);
}

TEST_F(AppMenuInstallerTest, WithTheCoordinatorGoneEveryItemIsDisabledAndDoesNothing) {
    AppCoordinator &c = makeReady({ownRow(1, 0, "init"), ownRow(10, 1, "shell")});
    QMainWindow window;
    // The window has to be visible from the start, or the last check could not tell a close that
    // was ignored from one that happened.
    window.show();
    AppMenuInstaller &menus = installAppMenus(window, c);
    // This is the baseline: the item is enabled while the coordinator lives, so its later
    // disabling comes from the loss.
    EXPECT_TRUE(menus.action(A::windowClose)->isEnabled());
    // The window and its menus outlive the coordinator here. The test leaves c alone from this
    // point and works only through the installer.
    coordinator.reset();
    menus.validate();
    for (A action : allAppMenuActions()) EXPECT_FALSE(menus.action(action)->isEnabled()) << appMenuActionName(action);
    menus.action(A::windowClose)->trigger();
    EXPECT_TRUE(window.isVisible());
}

// The localised titles have no mnemonics: a '&' in one is shown as written, never as an underlined space or
// letter ("Move & Resize" once read "Move _Resize").
TEST_F(AppMenuInstallerTest, TitlesShowTheirAmpersandsAndNoMnemonic) {
    AppCoordinator &c = makeReady({ownRow(1, 0, "init")});
    QMainWindow window;
    AppMenuInstaller &menus = installAppMenus(window, c);
    // This guards the test itself: if the title had no ampersand, the checks below would pass
    // without proving anything.
    ASSERT_TRUE(l10n("windowMenu.moveResize").contains(QLatin1Char('&')));
    const QString moveResize = menus.action(A::windowMoveResizeMenu)->text();
    EXPECT_TRUE(QKeySequence::mnemonic(moveResize).isEmpty()) << moveResize.toStdString();
    // Qt draws a doubled ampersand as one plain character, so "Move & Resize" has to be stored in
    // the item as "Move && Resize".
    EXPECT_EQ(moveResize, QString(l10n("windowMenu.moveResize")).replace(QStringLiteral("&"), QStringLiteral("&&")));

    // The visitor calls itself for submenus, and a lambda needs a named std::function for that.
    // Separators are skipped because they carry no title.
    std::function<void(QMenu &)> visit = [&](QMenu &menu) {
        for (QAction *action : menu.actions()) {
            if (action->isSeparator()) continue;
            EXPECT_TRUE(QKeySequence::mnemonic(action->text()).isEmpty()) << action->text().toStdString();
            if (action->menu()) visit(*action->menu());
        }
    };
    for (QAction *top : window.menuBar()->actions()) {
        EXPECT_TRUE(QKeySequence::mnemonic(top->text()).isEmpty()) << top->text().toStdString();
        visit(*top->menu());
    }
}

}  // namespace
}  // namespace quillmoor::appkit::testing
