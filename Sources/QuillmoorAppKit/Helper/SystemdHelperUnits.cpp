#include "Helper/SystemdHelperUnits.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QUuid>
#include <QVariantMap>

#include <thread>

#include "Helper/HelperConstants.h"

namespace quillmoor::appkit {
namespace {

const QString kService = QStringLiteral("org.freedesktop.systemd1");
const QString kManagerPath = QStringLiteral("/org/freedesktop/systemd1");
const QString kManager = QStringLiteral("org.freedesktop.systemd1.Manager");
const QString kUnit = QStringLiteral("org.freedesktop.systemd1.Unit");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");

QString socketUnit() { return QString::fromLatin1(core::HelperConstants::socketUnitName); }

// How often a unit whose job is under way is looked at again.
constexpr std::chrono::milliseconds kSettlePace{50};

// The error's own text, else its name: what the user sees in "last error".
QString errorText(const QDBusMessage &reply) {
    return reply.errorMessage().isEmpty() ? reply.errorName() : reply.errorMessage();
}

}  // namespace

SystemdHelperUnits::SystemdHelperUnits() = default;

SystemdHelperUnits::SystemdHelperUnits(const QString &busAddress, Timeouts timeouts)
    : connectionName_(QStringLiteral("qlm-systemd-") + QUuid::createUuid().toString(QUuid::WithoutBraces)),
      ownConnection_(true),
      timeouts_(timeouts) {
    QDBusConnection::connectToBus(busAddress, connectionName_);
}

SystemdHelperUnits::~SystemdHelperUnits() {
    if (ownConnection_) QDBusConnection::disconnectFromBus(connectionName_);
}

QString SystemdHelperUnits::connection() const {
    // The system bus is reached on the first call, on the worker thread that makes it: connecting blocks.
    return ownConnection_ ? connectionName_ : QDBusConnection::systemBus().name();
}

namespace {

QDBusMessage call(const QString &connection, const QString &path, const QString &interface, const QString &method,
                  const QVariantList &arguments, bool interactive, std::chrono::milliseconds timeout) {
    QDBusMessage message = QDBusMessage::createMethodCall(kService, path, interface, method);
    message.setArguments(arguments);
    message.setInteractiveAuthorizationAllowed(interactive);
    const QDBusConnection bus(connection);
    if (!bus.isConnected()) {
        return message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.Disconnected"),
                                        QStringLiteral("the system bus is not available"));
    }
    return bus.call(message, QDBus::Block, static_cast<int>(timeout.count()));
}

std::optional<QString> failure(const QDBusMessage &reply) {
    if (reply.type() == QDBusMessage::ErrorMessage) return errorText(reply);
    return std::nullopt;
}

}  // namespace

core::HelperUnitStatus SystemdHelperUnits::status() {
    const QDBusMessage loaded = call(connection(), kManagerPath, kManager, QStringLiteral("LoadUnit"), {socketUnit()},
                                     false, timeouts_.read);
    if (loaded.type() == QDBusMessage::ErrorMessage) return core::HelperUnitStatus::unreadable(errorText(loaded));
    const QString path = loaded.arguments().value(0).value<QDBusObjectPath>().path();
    if (path.isEmpty()) return core::HelperUnitStatus::unreadable(QStringLiteral("systemd named no unit object"));
    const QDBusMessage properties =
        call(connection(), path, kProperties, QStringLiteral("GetAll"), {kUnit}, false, timeouts_.read);
    if (properties.type() == QDBusMessage::ErrorMessage) return core::HelperUnitStatus::unreadable(errorText(properties));
    const auto values = qdbus_cast<QVariantMap>(properties.arguments().value(0));
    // A unit systemd has no file for still loads, with this load state.
    if (values.value(QStringLiteral("LoadState")).toString() == QLatin1String("not-found")) {
        return core::HelperUnitStatus::missing();
    }
    // The unit object keeps the enablement it read when it was loaded, until systemd reloads: just after
    // registering it may still say "disabled", just after unregistering "enabled". The manager reads the
    // unit file's links afresh.
    const QDBusMessage enablement = call(connection(), kManagerPath, kManager, QStringLiteral("GetUnitFileState"),
                                         {socketUnit()}, false, timeouts_.read);
    if (enablement.type() == QDBusMessage::ErrorMessage) return core::HelperUnitStatus::unreadable(errorText(enablement));
    return core::HelperUnitStatus::loaded(enablement.arguments().value(0).toString(),
                                          values.value(QStringLiteral("ActiveState")).toString(),
                                          values.value(QStringLiteral("FragmentPath")).toString());
}

std::optional<QString> SystemdHelperUnits::enableAndStart() {
    const QStringList files{socketUnit()};
    if (auto error = failure(call(connection(), kManagerPath, kManager, QStringLiteral("EnableUnitFiles"),
                                  {files, false, false}, true, timeouts_.change))) {
        return error;
    }
    if (auto error = failure(call(connection(), kManagerPath, kManager, QStringLiteral("StartUnit"),
                                  {socketUnit(), QStringLiteral("replace")}, true, timeouts_.change))) {
        return error;
    }
    return settle({QStringLiteral("active")});
}

std::optional<QString> SystemdHelperUnits::stopAndDisable() {
    // The service requires the socket, so it stops with it.
    if (auto error = failure(call(connection(), kManagerPath, kManager, QStringLiteral("StopUnit"),
                                  {socketUnit(), QStringLiteral("replace")}, true, timeouts_.change))) {
        return error;
    }
    const QStringList files{socketUnit()};
    if (auto error = failure(call(connection(), kManagerPath, kManager, QStringLiteral("DisableUnitFiles"),
                                  {files, false}, true, timeouts_.change))) {
        return error;
    }
    return settle({QStringLiteral("inactive")});
}

std::optional<QString> SystemdHelperUnits::settle(const QStringList &wanted) {
    // StartUnit and StopUnit answer once the job is queued, not done: a helper still stopping would answer the
    // status check after unregistering, and a socket still starting would refuse it after registering.
    const auto deadline = std::chrono::steady_clock::now() + timeouts_.change;
    for (;;) {
        const core::HelperUnitStatus now = status();
        if (now.kind != core::HelperUnitStatus::Kind::loaded || wanted.contains(now.activeState) ||
            now.activeState == QLatin1String("failed")) {
            return std::nullopt;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return QStringLiteral("the socket unit is still %1").arg(now.activeState);
        }
        std::this_thread::sleep_for(kSettlePace);
    }
}

void SystemdHelperUnits::kickStart() {
    call(connection(), kManagerPath, kManager, QStringLiteral("StartUnit"), {socketUnit(), QStringLiteral("replace")},
         false, timeouts_.read);
}

}  // namespace quillmoor::appkit
