/*
 * Each mode is a pure function of a ProcessInfo, and the overloads without parameters pass in the
 * one read from the running process. The modes are nested: dark and light need screenshot mode,
 * which in turn needs the UI-test mode.
 */
#include "RunModes/UITestRuntime.h"

#include <QCoreApplication>
#include <QFile>

namespace quillmoor::core {

namespace {

bool hasArgument(const UITestRuntime::ProcessInfo &info, const QString &flag) { return info.arguments.contains(flag); }

// Only the exact text "1" counts: "true", an empty value, an unset variable or a missing lookup
// function gives false.
bool environmentIsOne(const UITestRuntime::ProcessInfo &info, const char *name) {
    if (!info.environment) return false;
    const auto value = info.environment(name);
    return value && *value == QLatin1String("1");
}

// The argument list without needing a QCoreApplication (the helper and early start-up read it too).
QStringList readOwnArguments() {
    if (QCoreApplication::instance() != nullptr) return QCoreApplication::arguments();
    QFile file(QStringLiteral("/proc/self/cmdline"));
    QStringList arguments;
    if (!file.open(QIODevice::ReadOnly)) return arguments;
    // The kernel ends each argument with a NUL, so "app\0-x\0" splits into "app", "-x" and an
    // empty part.
    const QByteArray bytes = file.readAll();
    for (const QByteArray &part : bytes.split('\0')) arguments.append(QString::fromLocal8Bit(part));
    // Drops only the part after the final NUL; an empty last argument that was really passed
    // stays.
    if (!arguments.isEmpty() && arguments.last().isEmpty()) arguments.removeLast();
    return arguments;
}

}  // namespace

UITestRuntime::ProcessInfo UITestRuntime::currentProcess() {
    return ProcessInfo{readOwnArguments(), [](const char *name) -> std::optional<QString> {
                           // qEnvironmentVariable alone gives an empty string for an unset
                           // variable, so the check comes first to tell unset from empty.
                           if (!qEnvironmentVariableIsSet(name)) return std::nullopt;
                           return qEnvironmentVariable(name);
                       }};
}

bool UITestRuntime::isActive(const ProcessInfo &info) {
    return hasArgument(info, QStringLiteral("-UITesting")) || environmentIsOne(info, "QLM_UI_TEST");
}

bool UITestRuntime::screenshotMode(const ProcessInfo &info) {
    // A screenshot flag on its own does nothing: without -UITesting or QLM_UI_TEST=1 the answer is
    // false.
    if (!isActive(info)) return false;
    return environmentIsOne(info, "QLM_SCREENSHOT_MODE") || hasArgument(info, QStringLiteral("-MarketingScreenshots"));
}

bool UITestRuntime::screenshotDarkMode(const ProcessInfo &info) {
    return screenshotMode(info) && hasArgument(info, QStringLiteral("-ScreenshotDarkMode"));
}

bool UITestRuntime::screenshotLightMode(const ProcessInfo &info) {
    return screenshotMode(info) && hasArgument(info, QStringLiteral("-ScreenshotLightMode"));
}

bool UITestRuntime::isActive() { return isActive(currentProcess()); }
bool UITestRuntime::screenshotMode() { return screenshotMode(currentProcess()); }
bool UITestRuntime::screenshotDarkMode() { return screenshotDarkMode(currentProcess()); }
bool UITestRuntime::screenshotLightMode() { return screenshotLightMode(currentProcess()); }

}  // namespace quillmoor::core
