// Puts the application's menu items into a main window's menu bar: the View block, the Process and Polling
// menus before the Window menu, and the Window block. Installing again brings back whatever a rebuilt menu
// bar lost and never duplicates an item. Every item is validated when its menu is about to show and after
// every change the coordinator or its store announces, so a disabled item's shortcut cannot fire.
#pragma once

#include <QObject>
#include <QPointer>

#include <map>

#include "Menu/AppMenuAction.h"
#include "Menu/AppMenuModel.h"

class QAction;
class QMainWindow;
class QMenu;

namespace quillmoor::appkit {

class AppCoordinator;
class AppMenuController;

class AppMenuInstaller final : public QObject {
    Q_OBJECT
public:
    // The installer of `window` (a child of it), created on the first call; later calls reinstall what is
    // missing. The first coordinator stays the menus' coordinator.
    static AppMenuInstaller &install(QMainWindow &window, AppCoordinator &coordinator);

    // The installed item of an action; null when none is installed.
    QAction *action(AppMenuAction action) const;
    AppMenuController &controller() const { return *controller_; }
    // Runs every item's rule now.
    void validate();

private:
    AppMenuInstaller(QMainWindow &window, AppCoordinator &coordinator);
    void installMenus();
    QMenu *ensureMenu(const char *objectName, const QString &title, QAction *before);
    void insertItems(QMenu &menu, const std::vector<AppMenuItem> &items, QAction *before);
    QAction *makeAction(const AppMenuItem &item, QObject *parent);
    void removeManagedItems(QMenu &menu);
    void watchMenu(QMenu &menu);
    void scheduleValidation();
    bool eventFilter(QObject *watched, QEvent *event) override;

    QMainWindow &window_;
    AppMenuController *controller_;
    AppMenuLayout layout_;
    std::map<AppMenuAction, QPointer<QAction>> actions_;
    bool validationScheduled_ = false;
};

// The one call the application makes for its main window; idempotent.
AppMenuInstaller &installAppMenus(QMainWindow &window, AppCoordinator &coordinator);

}  // namespace quillmoor::appkit
