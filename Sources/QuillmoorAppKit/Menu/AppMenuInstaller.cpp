/*
 * Fills the main window's menu bar and keeps the enabled state of its items up to date. install()
 * finds or creates the window's installer, puts the items in place and validates them at once.
 * Layout items lead to AppMenuController::perform(), while commands such as Settings and Quit
 * carry their own handlers; both are recorded in maps that validate() walks. Changes in the store,
 * the coordinator or the window schedule a validation, and a menu about to open runs it directly.
 * Inserted items carry a marker property, by which a later installation takes its own items out
 * and leaves others alone.
 */
#include "Menu/AppMenuInstaller.h"

#include <QAction>
#include <QEvent>
#include <QGuiApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QWindow>

#include "Coordinator/AppCoordinator.h"
#include "Localization/LocalizedText.h"
#include "Menu/AppMenuController.h"
#include "Menu/AppMenuValidation.h"
#include "Menu/CoordinatorCommandTarget.h"
#include "Platform/DesktopOpen.h"
#include "Shell/AppUpdater.h"
#include "Shell/ApplicationQuit.h"
#include "Shell/ExplorerCommands.h"

namespace quillmoor::appkit {
namespace {

constexpr const char *kInstallerName = "qlm.menu.installer";
// Marks an action as the installer's own. removeManagedItems() tests only whether the property is
// set, so separators need it too; one without it would stay behind and pile up with each
// installation.
constexpr const char *kActionProperty = "qlmMenuAction";
constexpr const char *kFileMenu = "qlm.menu.file";
constexpr const char *kViewMenu = "qlm.menu.view";
constexpr const char *kProcessMenu = "qlm.menu.process";
constexpr const char *kPollingMenu = "qlm.menu.polling";
constexpr const char *kWindowMenu = "qlm.menu.window";
constexpr const char *kHelpMenu = "qlm.menu.help";
constexpr const char *kInspectorTabsMenu = "qlm.menu.inspectorTabs";

using StoreChange = core::ProcessStore::Change;

// What the menus' states read of the store: the selected row, its children and the context of its actions
// (pins, focus, browsing), whether there are live rows, and the search text.
constexpr core::ProcessStore::Changes kValidatedStoreAspects =
    StoreChange::rows | StoreChange::displayTree | StoreChange::selection | StoreChange::focus | StoreChange::pins |
    StoreChange::search | StoreChange::browsing;

using core::text;

// Localised titles carry no mnemonics, so a '&' in them is text: Qt would otherwise take "Move & Resize" for a
// mnemonic on the space and underline it.
QString menuText(const QString &title) {
    // "Move & Resize" becomes "Move && Resize", which Qt draws with a single '&'.
    return QString(title).replace(QLatin1Char('&'), QStringLiteral("&&"));
}

// A menu text as shown: a mnemonic marker dropped, an escaped '&' back to one.
QString plainTitle(const QString &text) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Skips the marker and keeps the character after it: "&File" gives "File", and "Move &&
        // Resize" gives "Move & Resize". A lone '&' at the very end has nothing to mark and is
        // kept.
        if (text.at(i) == QLatin1Char('&') && i + 1 < text.size()) ++i;
        out.append(text.at(i));
    }
    return out;
}

// A top-level menu by its object name, else by its title.
QAction *findTopLevel(QMenuBar &bar, const char *objectName, const QString &title) {
    const QList<QAction *> actions = bar.actions();
    // The whole bar is searched by object name before any title is compared, so a menu with the
    // right name wins over an earlier one that merely has the same title.
    for (QAction *action : actions) {
        if (action->menu() && action->menu()->objectName() == QLatin1String(objectName)) return action;
    }
    if (title.isEmpty()) return nullptr;
    for (QAction *action : actions) {
        if (action->menu() && plainTitle(action->text()) == title) return action;
    }
    return nullptr;
}

}  // namespace

AppMenuInstaller &installAppMenus(QMainWindow &window, AppCoordinator &coordinator, AppUpdater *updater) {
    return AppMenuInstaller::install(window, coordinator, updater);
}

AppMenuInstaller &AppMenuInstaller::install(QMainWindow &window, AppCoordinator &coordinator, AppUpdater *updater) {
    // The object name set in the constructor is what makes a second call find the first installer.
    // In that case the coordinator passed in is not used, and the installer keeps the one it was
    // created with.
    auto *installer = window.findChild<AppMenuInstaller *>(QString::fromLatin1(kInstallerName), Qt::FindDirectChildrenOnly);
    if (!installer) installer = new AppMenuInstaller(window, coordinator);
    // A null updater leaves the one from an earlier call in place.
    if (updater) installer->updater_ = updater;
    installer->installMenus();
    // New actions start out enabled in Qt, so they are validated before anyone can reach them.
    installer->validate();
    return *installer;
}

AppMenuInstaller::AppMenuInstaller(QMainWindow &window, AppCoordinator &coordinator)
    : QObject(&window), window_(window), controller_(new AppMenuController(coordinator, this)),
      layout_(AppMenuLayout::standard()), commandTarget_(std::make_unique<CoordinatorCommandTarget>(coordinator)),
      uiTestActive_(coordinator.isUITestActive()) {
    setObjectName(QString::fromLatin1(kInstallerName));
    ownUpdater_ = std::make_unique<AppUpdater>(coordinator.preferencesStore(), uiTestActive_,
                                               AppUpdater::messageBoxNotice(&window_));
    // The turn object is the connection's context, so the connection ends with it and the captured
    // pointer is not used afterwards. Changes outside the validated aspects are dropped here.
    connect(&coordinator.processStore(), &core::ProcessStore::changed, validationTurn_,
            [turn = validationTurn_](core::ProcessStore::Changes what) {
                if (what & kValidatedStoreAspects) turn->schedule();
            });
    connect(&coordinator, &ProcessTreeSession::sessionChanged, validationTurn_, &core::NextTurn::schedule);
    connect(&coordinator, &AppCoordinator::isPollingChanged, validationTurn_, &core::NextTurn::schedule);
    connect(&coordinator, &AppCoordinator::preferencesChanged, validationTurn_, &core::NextTurn::schedule);
    // Qt clears QPointers before it emits destroyed(), so the validation that follows already sees
    // a null coordinator.
    connect(&coordinator, &QObject::destroyed, validationTurn_, &core::NextTurn::schedule);
    connect(qGuiApp, &QGuiApplication::focusWindowChanged, validationTurn_, &core::NextTurn::schedule);
    window_.installEventFilter(this);
}

// Defined here, where the classes held by unique_ptr are complete, as their deletion requires.
AppMenuInstaller::~AppMenuInstaller() = default;

QAction *AppMenuInstaller::action(AppMenuAction action) const {
    const auto found = actions_.find(action);
    return found == actions_.end() ? nullptr : found->second.data();
}

QAction *AppMenuInstaller::command(const QString &id) const {
    const auto found = commands_.find(id);
    return found == commands_.end() ? nullptr : found->second.data();
}

void AppMenuInstaller::installMenus() {
    QMenuBar &bar = *window_.menuBar();
    QMenu *fileMenu = ensureMenu(kFileMenu, text("menu.file"), bar.actions().value(0));
    // The later menus are placed relative to this one, so the order of the calls matters. On an
    // empty bar, Help is appended, Window goes before Help, and View, Process and Polling each go
    // before Window, which gives File, View, Process, Polling, Window, Help.
    QMenu *helpMenu = ensureMenu(kHelpMenu, text("menu.help"), nullptr);
    QMenu *windowMenu = ensureMenu(kWindowMenu, text("menu.window"), helpMenu->menuAction());
    QMenu *viewMenu = ensureMenu(kViewMenu, text("menu.view"), windowMenu->menuAction());
    // Has to be asked before ensureMenu(), which creates the menu and would make the answer always
    // true. Process and Polling are filled only when new; a menu found on the bar keeps its items.
    const bool hadProcess = findTopLevel(bar, kProcessMenu, layout_.processMenu.title) != nullptr;
    QMenu *processMenu = ensureMenu(kProcessMenu, layout_.processMenu.title, windowMenu->menuAction());
    if (!hadProcess) insertItems(*processMenu, layout_.processMenu.items, nullptr);
    const bool hadPolling = findTopLevel(bar, kPollingMenu, layout_.pollingMenu.title) != nullptr;
    QMenu *pollingMenu = ensureMenu(kPollingMenu, layout_.pollingMenu.title, windowMenu->menuAction());
    if (!hadPolling) insertItems(*pollingMenu, layout_.pollingMenu.items, nullptr);

    // The View and Window blocks are taken out and put back at the top, so they never appear twice.
    removeManagedItems(*viewMenu);
    // The first action is read after the removal, so it is an item of someone else or null, and
    // null makes the insertion append.
    insertItems(*viewMenu, layout_.viewItems, viewMenu->actions().value(0));
    removeManagedItems(*windowMenu);
    insertItems(*windowMenu, layout_.windowItems, windowMenu->actions().value(0));
    removeManagedItems(*fileMenu);
    installFileItems(*fileMenu);
    removeManagedItems(*helpMenu);
    installHelpItems(*helpMenu);
}

void AppMenuInstaller::installFileItems(QMenu &menu) {
    // Settings and the explorer commands are each inserted before this same action, so they keep
    // their order above what the menu already held. The separator and Quit are appended and end up
    // below it.
    QAction *top = menu.actions().value(0);
    QAction *settings = makeCommand(QString::fromLatin1(kSettings), text("menu.settings"), &menu, [this] {
        // Asked for when the item is triggered, since the coordinator may be gone by then.
        if (AppCoordinator *coordinator = controller_->coordinator()) coordinator->requestSettingsWindow();
    });
    settings->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    menu.insertAction(top, settings);
    for (const CommandEntry &entry : ExplorerCommands::entries(uiTestActive_)) {
        if (entry.placement != CommandPlacement::applicationMenuAfterAbout) continue;
        menu.insertAction(top, makeCommand(entry.id, ExplorerCommands::title(entry), &menu,
                                           [this, id = entry.id] { triggerExplorerCommand(id); }));
    }
    menu.addSeparator()->setProperty(kActionProperty, QStringLiteral("separator"));
    QAction *quit =
        makeCommand(QString::fromLatin1(kQuit), text("menu.quit"), &menu, [this] { ApplicationQuit::quit(window_); });
    quit->setShortcuts(ApplicationQuit::keys());
    menu.addAction(quit);
}

void AppMenuInstaller::installHelpItems(QMenu &menu) {
    QAction *top = menu.actions().value(0);
    QMenu *tabs = nullptr;
    for (const CommandEntry &entry : ExplorerCommands::entries(uiTestActive_)) {
        QMenu *target = &menu;
        if (entry.placement == CommandPlacement::applicationMenuAfterAbout) continue;
        if (entry.placement == CommandPlacement::inspectorTabsMenu) {
            // Created at the first entry that belongs in it, so no empty submenu appears. Its
            // place in the menu is therefore decided by where that entry stands in the list.
            if (!tabs) {
                tabs = new QMenu(QString::fromLatin1(ExplorerCommands::kInspectorTabsMenuTitle), &menu);
                tabs->setObjectName(QString::fromLatin1(kInspectorTabsMenu));
                tabs->menuAction()->setProperty(kActionProperty, QString::fromLatin1(kInspectorTabsMenu));
                menu.insertMenu(top, tabs);
                menu.insertSeparator(top)->setProperty(kActionProperty, QStringLiteral("separator"));
            }
            target = tabs;
        }
        QAction *action = makeCommand(entry.id, ExplorerCommands::title(entry), target,
                                      [this, id = entry.id] { triggerExplorerCommand(id); });
        // A null position appends to the submenu, because `top` is an action of the Help menu and
        // not of the submenu.
        target->insertAction(target == &menu ? top : nullptr, action);
    }
}

QAction *AppMenuInstaller::makeCommand(const QString &id, const QString &title, QObject *parent,
                                       std::function<void()> run) {
    auto *action = new QAction(menuText(title), parent);
    action->setObjectName(QStringLiteral("qlm.menu.") + id);
    action->setProperty(kActionProperty, id);
    action->setShortcutContext(Qt::WindowShortcut);
    connect(action, &QAction::triggered, this, std::move(run));
    // A repeated installation overwrites the entry, so the map follows the new action while the
    // old one awaits deletion.
    commands_[id] = action;
    return action;
}

void AppMenuInstaller::triggerExplorerCommand(const QString &id) {
    // Put together anew for each trigger, so an updater handed to a later install() call is the
    // one used.
    ExplorerCommands::Handlers handlers;
    handlers.target = commandTarget_.get();
    handlers.updater = currentUpdater();
    handlers.openUrl = [](const QUrl &url) { openOnDesktop(url); };
    ExplorerCommands::trigger(id, handlers);
}

AppUpdater *AppMenuInstaller::currentUpdater() { return updater_ ? updater_ : ownUpdater_.get(); }

QMenu *AppMenuInstaller::ensureMenu(const char *objectName, const QString &title, QAction *before) {
    QMenuBar &bar = *window_.menuBar();
    // A menu matched by title keeps its own object name, so later calls find it by title again.
    if (QAction *existing = findTopLevel(bar, objectName, title)) {
        watchMenu(*existing->menu());
        return existing->menu();
    }
    auto *menu = new QMenu(menuText(title), &bar);
    menu->setObjectName(QString::fromLatin1(objectName));
    bar.insertMenu(before, menu);
    watchMenu(*menu);
    return menu;
}

void AppMenuInstaller::insertItems(QMenu &menu, const std::vector<AppMenuItem> &items, QAction *before) {
    for (const AppMenuItem &item : items) {
        if (item.isSeparator()) {
            menu.insertSeparator(before)->setProperty(kActionProperty, QStringLiteral("separator"));
            continue;
        }
        QAction *action = makeAction(item, &menu);
        if (!item.submenu.empty()) {
            auto *submenu = new QMenu(menuText(item.title), &menu);
            // The nested actions become children of the submenu and are deleted with it, so
            // removeManagedItems() need not descend into it.
            insertItems(*submenu, item.submenu, nullptr);
            action->setMenu(submenu);
            watchMenu(*submenu);
        }
        menu.insertAction(before, action);
    }
}

QAction *AppMenuInstaller::makeAction(const AppMenuItem &item, QObject *parent) {
    auto *action = new QAction(menuText(item.title), parent);
    // An item that is not a separator must carry an action, submenu headings included; this is not
    // tested here.
    const AppMenuAction which = *item.action;
    action->setObjectName(QStringLiteral("qlm.menu.") + QString::fromLatin1(appMenuActionName(which)));
    action->setProperty(kActionProperty, QString::fromLatin1(appMenuActionName(which)));
    action->setShortcut(item.shortcut);
    // Backspace and Escape stay the tree's own keys: shown in the menu, never taken from a text field.
    action->setShortcutContext(isTreeScopedShortcut(item.shortcut) ? Qt::WidgetShortcut : Qt::WindowShortcut);
    connect(action, &QAction::triggered, controller_, [this, which] { controller_->perform(which); });
    // Holds one item per action: if a layout listed an action twice, validate() would reach only
    // the one made last.
    actions_[which] = action;
    return action;
}

void AppMenuInstaller::removeManagedItems(QMenu &menu) {
    // This is a copy of the list, so removing actions from the menu does not disturb the loop.
    const QList<QAction *> actions = menu.actions();
    for (auto it = actions.crbegin(); it != actions.crend(); ++it) {
        QAction *action = *it;
        if (!action->property(kActionProperty).isValid()) continue;
        menu.removeAction(action);
        // Deletion waits for the event loop, so an action whose handler is still running stays
        // valid. The parent tests limit it to objects this menu owns; the action of the inspector
        // tabs submenu belongs to that submenu and goes with it.
        if (QMenu *submenu = action->menu(); submenu && submenu->parent() == &menu) submenu->deleteLater();
        if (action->parent() == &menu) action->deleteLater();
    }
}

void AppMenuInstaller::watchMenu(QMenu &menu) {
    // Unique: a menu found again on a later installation is not connected twice.
    connect(&menu, &QMenu::aboutToShow, this, &AppMenuInstaller::validate, Qt::UniqueConnection);
}

void AppMenuInstaller::validate() {
    // A validation still waiting would only repeat the work done now.
    validationTurn_->cancel();
    // Read once for all items, so they are judged by the same state.
    const AppMenuState state = AppMenuState::read(controller_->coordinator());
    for (const auto &[which, action] : actions_) {
        if (!action) continue;
        action->setEnabled(AppMenuValidation::isEnabled(which, state));
    }
    for (const auto &[id, command] : commands_) {
        if (!command) continue;
        // Quitting and sending feedback stay available after the coordinator has gone; the other
        // commands are switched off.
        const bool standsAlone = id == QLatin1String(kQuit) || id == QLatin1String("help.sendFeedback");
        command->setEnabled(state.coordinatorAlive || standsAlone);
    }
    if (state.coordinatorAlive) {
        // Without a coordinator the item keeps its last title.
        if (QAction *pin = action(AppMenuAction::togglePin)) pin->setText(menuText(AppMenuValidation::pinTitle(state)));
    }
}

bool AppMenuInstaller::eventFilter(QObject *watched, QEvent *event) {
    switch (event->type()) {
    case QEvent::WindowStateChange:
    case QEvent::Show:
    case QEvent::Hide: validationTurn_->schedule(); break;
    default: break;
    }
    // The event is only observed and still passes on to the window.
    return QObject::eventFilter(watched, event);
}

}  // namespace quillmoor::appkit
