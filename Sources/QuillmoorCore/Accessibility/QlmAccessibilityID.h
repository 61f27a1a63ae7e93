// The identifiers by which interface automation finds the windows, the tree, its rows and the controls.
#pragma once

#include <QString>
#include <cstdint>

namespace quillmoor::core {

struct QlmAccessibilityID {
    static constexpr const char *mainWindow = "qlm.mainWindow";
    static constexpr const char *sidebar = "qlm.sidebar";
    static constexpr const char *processTree = "qlm.processTree";
    static constexpr const char *toolbarSearch = "qlm.toolbar.search";
    static constexpr const char *toolbarFreeze = "qlm.toolbar.freeze";
    static constexpr const char *toolbarSidebar = "qlm.toolbar.sidebar";
    static constexpr const char *toolbarInspector = "qlm.toolbar.inspector";
    static constexpr const char *toolbarPolling = "qlm.toolbar.polling";
    static constexpr const char *inspectorPane = "qlm.inspector";
    static constexpr const char *inspectorHeaderName = "qlm.inspector.header.name";
    static constexpr const char *welcomeSheet = "qlm.welcome.sheet";
    static constexpr const char *welcomeSkip = "qlm.welcome.skip";
    static constexpr const char *welcomeNext = "qlm.welcome.next";
    static constexpr const char *welcomeGetStarted = "qlm.welcome.getStarted";

    // "qlm.processRow." followed by the pid in decimal, ASCII minus sign for a negative pid.
    static QString processRow(int32_t pid) {
        return QStringLiteral("qlm.processRow.") + QString::number(pid);
    }
};

}  // namespace quillmoor::core
