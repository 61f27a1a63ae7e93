// Decides from the launch arguments and the environment whether the UI-test and screenshot modes are on.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace quillmoor::core {

class UITestRuntime {
public:
    // What the decision reads: the argument list and a lookup of one environment variable.
    struct ProcessInfo {
        QStringList arguments;
        std::function<std::optional<QString>(const char *name)> environment;
    };

    // Each read asks the running process afresh; nothing is cached.
    static bool isActive();
    static bool screenshotMode();
    static bool screenshotDarkMode();
    static bool screenshotLightMode();

    static bool isActive(const ProcessInfo &info);
    static bool screenshotMode(const ProcessInfo &info);
    static bool screenshotDarkMode(const ProcessInfo &info);
    static bool screenshotLightMode(const ProcessInfo &info);

    static ProcessInfo currentProcess();
};

}  // namespace quillmoor::core
