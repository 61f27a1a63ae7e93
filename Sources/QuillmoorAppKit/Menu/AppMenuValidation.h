// Whether each main-menu item is enabled: the state it depends on, read once from the coordinator, its
// store and the windows, and one rule per action. The Process items follow the same action policy as the
// tree's context menu.
#pragma once

#include <QLocale>
#include <QString>

#include "Control/ProcessActionAvailability.h"
#include "Menu/AppMenuAction.h"

namespace quillmoor::appkit {

class AppCoordinator;

struct AppMenuState {
    bool coordinatorAlive = false;
    bool browsingSnapshot = false;
    bool hasFocusedIdentity = false;
    QString searchQuery;
    bool hasLiveProcesses = false;
    bool polling = false;
    bool selectedIsPinned = false;
    // Of the selected process's summary; the no-selection availability when there is none.
    core::ProcessActionAvailability selection;
    bool hasActiveWindow = false;
    bool canMinimize = false;
    bool canZoom = false;
    bool canResize = false;
    bool canFullScreen = false;

    // Null coordinator: everything disabled.
    static AppMenuState read(const AppCoordinator *coordinator);
};

namespace AppMenuValidation {

bool isEnabled(AppMenuAction action, const AppMenuState &state);
// "Pin" or "Unpin", by whether the selected identity is pinned.
QString pinTitle(const AppMenuState &state, const QLocale &locale = QLocale());

}  // namespace AppMenuValidation
}  // namespace quillmoor::appkit
