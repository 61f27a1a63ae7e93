// A session bus of the test's own: a dbus-daemon started for the fixture and stopped with it, so tests
// that claim the application's bus name run side by side without meeting each other or the desktop.
#pragma once

#include <QDBusConnection>
#include <QProcess>
#include <QUuid>

namespace quillmoor::appkit::testing {

class PrivateSessionBus {
public:
    PrivateSessionBus() {
        daemon_.setProgram(QStringLiteral("dbus-daemon"));
        daemon_.setArguments({QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
                              QStringLiteral("--print-address=1")});
        daemon_.start();
        if (!daemon_.waitForStarted(5000)) {
            return;
        }
        while (!daemon_.canReadLine() && daemon_.waitForReadyRead(5000)) {
        }
        address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
    }
    ~PrivateSessionBus() {
        for (const QString &name : names_) {
            QDBusConnection::disconnectFromBus(name);
        }
        daemon_.terminate();
        if (!daemon_.waitForFinished(5000)) {
            daemon_.kill();
            daemon_.waitForFinished(5000);
        }
    }
    PrivateSessionBus(const PrivateSessionBus &) = delete;
    PrivateSessionBus &operator=(const PrivateSessionBus &) = delete;

    bool isRunning() const { return !address_.isEmpty(); }
    // For a program started by the test, as its DBUS_SESSION_BUS_ADDRESS.
    const QString &address() const { return address_; }
    // A new connection of its own to this bus, as another process would have.
    QDBusConnection connect() {
        const QString name = QStringLiteral("qlm-test-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
        names_ << name;
        return QDBusConnection::connectToBus(address_, name);
    }

private:
    QProcess daemon_;
    QString address_;
    QStringList names_;
};

}  // namespace quillmoor::appkit::testing
