/*
 * Builds a fixed table of shortcuts on first use and hands it out by reference. Lookup by action
 * name walks that same table, so the pointer it returns refers to an entry of it, not to a copy.
 */
#include "Automation/QuillmoorShortcuts.h"

namespace quillmoor::appkit::QuillmoorShortcuts {

namespace {

// The application's name is joined on without a separator, so each lead has to end in a space:
// "Find process in " becomes "Find process in Quillmoor Explorer".
QStringList phrases(std::initializer_list<const char *> leads) {
    QStringList out;
    for (const char *lead : leads) {
        out << QString::fromLatin1(lead) + QString::fromLatin1(kApplicationName);
    }
    return out;
}

std::vector<AppShortcut> build() {
    return {
        {ShortcutIntent::find, QStringLiteral("find-process"), phrases({"Find process in ", "Search processes in "}),
         QStringLiteral("intent.findProcess.shortTitle"), QStringLiteral("edit-find")},
        {ShortcutIntent::inspect, QStringLiteral("inspect-process"), phrases({"Inspect process in ", "Open process in "}),
         QStringLiteral("intent.inspectProcess.shortTitle"), QStringLiteral("go-next")},
        {ShortcutIntent::exportTree, QStringLiteral("export-process-tree"),
         phrases({"Export process tree in ", "Save snapshot in "}), QStringLiteral("intent.exportProcessTree.shortTitle"),
         QStringLiteral("document-export")},
        {ShortcutIntent::freeze, QStringLiteral("freeze-snapshot"), phrases({"Freeze snapshot in "}),
         QStringLiteral("intent.freezeSnapshot.shortTitle"), QStringLiteral("media-playback-pause")},
    };
}

}  // namespace

const std::vector<AppShortcut> &appShortcuts() {
    // Initialised once, even if threads race here, and kept until the program ends; pointers from
    // forDesktopAction stay valid because the vector is const.
    static const std::vector<AppShortcut> shortcuts = build();
    return shortcuts;
}

const AppShortcut *forDesktopAction(const QString &name) {
    for (const AppShortcut &shortcut : appShortcuts()) {
        if (shortcut.desktopAction == name) {
            return &shortcut;
        }
    }
    return nullptr;
}

}  // namespace quillmoor::appkit::QuillmoorShortcuts
