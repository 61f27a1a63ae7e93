// The application's own menu-bar commands as data: the check-for-updates item after About, the welcome
// tour and feedback items in Help, and in UI-test mode a menu that switches the inspector's tab. The
// menu bar that shows them is built elsewhere; it reads these entries and calls trigger().
#pragma once

#include <QString>
#include <QUrl>

#include <functional>
#include <vector>

#include "Inspection/InspectorTab.h"

namespace quillmoor::appkit {

class AppUpdater;

enum class CommandPlacement { applicationMenuAfterAbout, inspectorTabsMenu, helpMenu };

struct CommandEntry {
    QString id;
    // A localisation key for the lookup, or a fixed title when `fixedTitle` is set.
    QString titleKey;
    bool fixedTitle = false;
    CommandPlacement placement = CommandPlacement::helpMenu;

    bool operator==(const CommandEntry &) const = default;
};

// What the commands act on besides the updater.
class CommandTarget {
public:
    virtual ~CommandTarget() = default;
    virtual void showWelcomeTour() = 0;
    virtual void selectInspectorTab(core::InspectorTab tab) = 0;
};

namespace ExplorerCommands {

inline constexpr const char *kSupportAddress = "feedback@quillmoor.org";
inline constexpr const char *kInspectorTabsMenuTitle = "Inspector Tabs";

// In menu order. None has a keyboard shortcut.
std::vector<CommandEntry> entries(bool uiTestActive);
QString title(const CommandEntry &entry);
// A new message to the support address with the localised subject.
QUrl feedbackMailUrl();

struct Handlers {
    CommandTarget *target = nullptr;
    AppUpdater *updater = nullptr;
    std::function<void(const QUrl &)> openUrl;  // the desktop's mail application in the program
};
// False for an unknown id.
bool trigger(const QString &id, const Handlers &handlers);

}  // namespace ExplorerCommands
}  // namespace quillmoor::appkit
