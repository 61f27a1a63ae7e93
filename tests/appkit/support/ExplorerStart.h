// One start of the real program (its test variant) with private folders, on a session bus of the test's: in
// UI-test mode with its fixture tree, or (`display` given) over the real processes on that X display. It dies
// with the test should the test abort, and is ended by SIGTERM when its scope ends. And the calls other
// programs make to it on that bus.
#pragma once

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <sys/prctl.h>

#include <csignal>

#include <gtest/gtest.h>

#include "Automation/ExplorerDBus.h"
#include "SignalChild.h"
#include "TestPaths.h"

namespace quillmoor::appkit::testing {

// A call to the running program's object, answered within the bound.
inline QDBusMessage callExplorer(QDBusConnection &connection, const char *interface, const QString &method,
                                 const QVariantList &arguments, int waitMs = 20000) {
    QDBusMessage message = QDBusMessage::createMethodCall(QString::fromLatin1(ExplorerDBus::kServiceName),
                                                          QString::fromLatin1(ExplorerDBus::kObjectPath),
                                                          QString::fromLatin1(interface), method);
    message.setArguments(arguments);
    return connection.call(message, QDBus::Block, waitMs);
}

// Whether process `pid` owns the application's name on the bus `connection` is on.
inline bool ownsExplorerName(QDBusConnection &connection, qint64 pid) {
    const auto owner = connection.interface()->servicePid(QString::fromLatin1(ExplorerDBus::kServiceName));
    return owner.isValid() && static_cast<qint64>(owner.value()) == pid;
}

// A snapshot document of the running program's tree (its Export intent), written under `folder` by the name the
// program gave it; empty when the program did not answer with one.
inline QString exportedDocument(QDBusConnection &connection, const QString &folder, int waitMs = 20000) {
    const QDBusMessage reply = callExplorer(connection, ExplorerDBus::kIntentsInterface, QStringLiteral("Export"), {}, waitMs);
    EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    if (reply.arguments().size() != 2) return {};
    const QString path = QDir(folder).filePath(reply.arguments().at(1).toString());
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(reply.arguments().at(0).toByteArray());
    return path;
}

// The process entities an intent answered with; none for an error.
inline QList<QVariantMap> entities(const QDBusMessage &reply) {
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return {};
    qDBusRegisterMetaType<QList<QVariantMap>>();
    return qdbus_cast<QList<QVariantMap>>(reply.arguments().front());
}

class ExplorerStart {
public:
    static constexpr int kWaitMs = 20000;

    // `extra`: variables added to the program's environment.
    ExplorerStart(const QString &busAddress, const QString &home, const QStringList &arguments,
                  const QString &display = {}, const QProcessEnvironment &extra = {}) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        if (display.isEmpty()) {
            environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        } else {
            environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
            environment.insert(QStringLiteral("DISPLAY"), display);
        }
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress);
        for (const char *folder : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR"}) {
            const QString path = QDir(home).filePath(QString::fromLatin1(folder));
            QDir().mkpath(path);
            QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
            environment.insert(QString::fromLatin1(folder), path);
        }
        environment.remove(QStringLiteral("QLM_SCREENSHOT_MODE"));
        environment.insert(QStringLiteral("QLM_TEST_WINDOW_REPORT"), QDir(home).filePath(QStringLiteral("windows.txt")));
        environment.insert(extra);
        process_.setProcessEnvironment(environment);
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // A test that dies must not leave the program running.
        process_.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
        const QStringList mode = display.isEmpty() ? QStringList{QStringLiteral("-UITesting")} : QStringList{};
        process_.start(QString::fromLocal8Bit(quillmoor::testing::explorerBinary()), mode + arguments);
        EXPECT_TRUE(process_.waitForStarted(kWaitMs));
    }
    ~ExplorerStart() {
        if (process_.state() != QProcess::NotRunning) {
            signalChild(process_, SIGTERM);
            if (!process_.waitForFinished(kWaitMs)) {
                process_.kill();
                process_.waitForFinished(kWaitMs);
            }
        }
    }
    ExplorerStart(const ExplorerStart &) = delete;
    ExplorerStart &operator=(const ExplorerStart &) = delete;

    QProcess &process() { return process_; }

private:
    QProcess process_;
};

}  // namespace quillmoor::appkit::testing
