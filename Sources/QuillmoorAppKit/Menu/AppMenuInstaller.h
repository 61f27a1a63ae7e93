// Puts the application's menu items into a main window's menu bar: the File menu first (Settings…, the
// update check, Quit: the desktop gives no application menu), the View block, the Process and Polling
// menus before the Window menu, the Window block, and the application's commands in Help. Installing again brings back whatever a rebuilt menu
// bar lost and never duplicates an item. Every item is validated when its menu is about to show and after
// every change the coordinator or its store announces, so a disabled item's shortcut cannot fire.
#pragma once

#include <QObject>
#include <QPointer>

#include <functional>
#include <map>
#include <memory>

#include "Menu/AppMenuAction.h"
#include "Menu/AppMenuModel.h"
#include "Support/NextTurn.h"

class QAction;
class QMainWindow;
class QMenu;

namespace quillmoor::appkit {

class AppCoordinator;
class AppMenuController;
class AppUpdater;
class CoordinatorCommandTarget;

class AppMenuInstaller final : public QObject {
    Q_OBJECT
public:
    // The installer of `window` (a child of it), created on the first call; later calls reinstall what is
    // missing. The first coordinator stays the menus' coordinator. A given `updater` (it must outlive the
    // window) answers the update check from then on in place of the menus' own (tests give one).
    static AppMenuInstaller &install(QMainWindow &window, AppCoordinator &coordinator, AppUpdater *updater);
    ~AppMenuInstaller() override;

    // The installed item of an action; null when none is installed.
    QAction *action(AppMenuAction action) const;
    // The installed item of an application command: kSettings, kQuit or an ExplorerCommands id.
    QAction *command(const QString &id) const;
    static constexpr const char *kSettings = "app.settings";
    static constexpr const char *kQuit = "app.quit";
    // Runs every item's rule now.
    void validate();

private:
    AppMenuInstaller(QMainWindow &window, AppCoordinator &coordinator);
    void installMenus();
    QMenu *ensureMenu(const char *objectName, const QString &title, QAction *before);
    void insertItems(QMenu &menu, const std::vector<AppMenuItem> &items, QAction *before);
    QAction *makeAction(const AppMenuItem &item, QObject *parent);
    void installFileItems(QMenu &menu);
    void installHelpItems(QMenu &menu);
    QAction *makeCommand(const QString &id, const QString &title, QObject *parent, std::function<void()> run);
    void triggerExplorerCommand(const QString &id);
    AppUpdater *currentUpdater();
    void removeManagedItems(QMenu &menu);
    void watchMenu(QMenu &menu);
    bool eventFilter(QObject *watched, QEvent *event) override;

    QMainWindow &window_;
    AppMenuController *controller_;
    AppMenuLayout layout_;
    std::map<AppMenuAction, QPointer<QAction>> actions_;
    std::map<QString, QPointer<QAction>> commands_;
    std::unique_ptr<CoordinatorCommandTarget> commandTarget_;
    AppUpdater *updater_ = nullptr;
    std::unique_ptr<AppUpdater> ownUpdater_;
    bool uiTestActive_;
    core::NextTurn *validationTurn_ = new core::NextTurn([this] { validate(); }, this);
};

// The one call the application makes for its main window; idempotent.
AppMenuInstaller &installAppMenus(QMainWindow &window, AppCoordinator &coordinator, AppUpdater *updater = nullptr);

}  // namespace quillmoor::appkit
