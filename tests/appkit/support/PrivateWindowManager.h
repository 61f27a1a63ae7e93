// A window manager (openbox) of the test's own on a test's X server, with its settings in a folder of the test's,
// which manages, minimises and restores windows as a desktop's does. It dies with the test should it abort.
#pragma once

#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QString>

#include <sys/prctl.h>

#include <csignal>

namespace quillmoor::testing {

class PrivateWindowManager {
public:
    static constexpr int kWaitMs = 20000;

    // Empty when openbox is not installed.
    static QString program() { return QStandardPaths::findExecutable(QStringLiteral("openbox")); }

    // Starts it on `display`; false when it could not be started. Once it manages windows is the caller's to see.
    bool start(const QString &display, const QString &home) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), display);
        environment.insert(QStringLiteral("HOME"), home);
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), QDir(home).filePath(QStringLiteral("config")));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), QDir(home).filePath(QStringLiteral("cache")));
        process_.setProcessEnvironment(environment);
        process_.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
        process_.start(program(), {});
        return process_.waitForStarted(kWaitMs);
    }
    // Ends it and waits for its end; false when it did not end.
    bool stop() {
        process_.terminate();
        return process_.waitForFinished(kWaitMs);
    }

private:
    QProcess process_;
};

}  // namespace quillmoor::testing
