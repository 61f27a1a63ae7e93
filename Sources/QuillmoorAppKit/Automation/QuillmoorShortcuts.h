// The automation shortcuts offered without any setup: four of the intents, each a launcher action of the
// desktop entry with its phrases, short title and icon. The phrases are kept as data for assistants
// that read them; each ends with the application's name.
#pragma once

#include <QString>
#include <QStringList>

#include <vector>

namespace quillmoor::appkit {

enum class ShortcutIntent { find, inspect, exportTree, freeze };

struct AppShortcut {
    ShortcutIntent intent;
    QString desktopAction;   // the [Desktop Action ...] name, handed to ActivateAction
    QStringList phrases;     // complete phrases, the application's name at the end
    QString shortTitleKey;
    QString iconName;        // a freedesktop icon name

    bool operator==(const AppShortcut &) const = default;
};

namespace QuillmoorShortcuts {

inline constexpr const char *kApplicationName = "Quillmoor Explorer";

const std::vector<AppShortcut> &appShortcuts();
// The shortcut behind a desktop action name; none for an unknown name.
const AppShortcut *forDesktopAction(const QString &name);

}  // namespace QuillmoorShortcuts
}  // namespace quillmoor::appkit
