// The application's own main-menu items as plain data: the block at the top of the View menu, the Process
// and Polling menus, and the block at the top of the Window menu with its two submenus. Ctrl stands for the
// command key and Alt for option. The Qt adapter (AppMenuInstaller) turns this into QActions.
#pragma once

#include <QKeySequence>
#include <QLocale>
#include <QString>

#include <optional>
#include <vector>

#include "Menu/AppMenuAction.h"

namespace quillmoor::appkit {

struct AppMenuItem {
    std::optional<AppMenuAction> action;  // none: a separator
    QString title;
    QKeySequence shortcut;
    bool enabled = true;
    std::vector<AppMenuItem> submenu;  // non-empty: the item opens this submenu

    bool isSeparator() const { return !action.has_value(); }
    bool operator==(const AppMenuItem &) const = default;
};

struct AppMenu {
    QString title;
    std::vector<AppMenuItem> items;

    bool operator==(const AppMenu &) const = default;
};

struct AppMenuLayout {
    std::vector<AppMenuItem> viewItems;    // inserted at the top of the View menu
    AppMenu processMenu;
    AppMenu pollingMenu;
    std::vector<AppMenuItem> windowItems;  // inserted at the top of the Window menu

    // Titles in `locale`'s language, looked up once: the menus do not follow a later change of language.
    static AppMenuLayout standard(const QLocale &locale = QLocale());
};

// Shortcuts that act only while the process tree has keyboard focus (the tree's own keys carry them): an
// unmodified Backspace, Delete or Escape typed into a text field must never quit a process.
bool isTreeScopedShortcut(const QKeySequence &shortcut);

}  // namespace quillmoor::appkit
