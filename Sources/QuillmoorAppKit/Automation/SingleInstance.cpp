#include "Automation/SingleInstance.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDir>
#include <QVariantMap>

#include "Automation/ExplorerDBus.h"

namespace quillmoor::appkit {

LaunchRequest LaunchRequest::parse(const QStringList &arguments, const QString &workingFolder) {
    LaunchRequest request;
    const QLatin1String actionOption("--action=");
    const QDir folder(workingFolder);
    for (const QString &argument : arguments) {
        if (argument.startsWith(actionOption)) {
            request.action = argument.mid(actionOption.size());
            continue;
        }
        if (argument.isEmpty() || argument.startsWith(QLatin1Char('-'))) {
            continue;
        }
        if (argument.contains(QLatin1String("://"))) {
            const QUrl url(argument, QUrl::StrictMode);
            if (url.isValid() && url.isLocalFile()) {
                request.documents << url;
            }
            continue;
        }
        request.documents << QUrl::fromLocalFile(QDir::cleanPath(folder.absoluteFilePath(argument)));
    }
    return request;
}

SingleInstance::SingleInstance(QDBusConnection connection, QString serviceName)
    : connection_(std::move(connection)),
      serviceName_(serviceName.isEmpty() ? QString::fromLatin1(ExplorerDBus::kServiceName) : std::move(serviceName)) {}

SingleInstance::Role SingleInstance::claim() {
    QDBusConnectionInterface *bus = connection_.isConnected() ? connection_.interface() : nullptr;
    if (bus == nullptr) {
        return Role::noBus;
    }
    const auto reply = bus->registerService(serviceName_, QDBusConnectionInterface::DontQueueService,
                                            QDBusConnectionInterface::DontAllowReplacement);
    if (!reply.isValid()) {
        lastError_ = reply.error().message();
        // Someone else has it (the error of a name that is taken) or the bus refused us: either way
        // this start must not serve.
        return bus->isServiceRegistered(serviceName_) ? Role::secondary : Role::noBus;
    }
    return reply.value() == QDBusConnectionInterface::ServiceRegistered ? Role::primary : Role::secondary;
}

bool SingleInstance::call(const QString &method, const QVariantList &arguments, std::chrono::milliseconds timeout) {
    QDBusMessage message = QDBusMessage::createMethodCall(serviceName_, QString::fromLatin1(ExplorerDBus::kObjectPath),
                                                          QString::fromLatin1(ExplorerDBus::kApplicationInterface),
                                                          method);
    message.setArguments(arguments);
    // Events keep flowing while waiting, so a caller that also serves the name cannot lock itself.
    const QDBusMessage reply = connection_.call(message, QDBus::BlockWithGui, static_cast<int>(timeout.count()));
    if (reply.type() != QDBusMessage::ReplyMessage) {
        lastError_ = reply.errorMessage();
        return false;
    }
    return true;
}

bool SingleInstance::forward(const LaunchRequest &request, std::chrono::milliseconds timeout) {
    const QVariantMap &platformData = request.platformData;
    if (request.isEmpty()) {
        return call(QStringLiteral("Activate"), {platformData}, timeout);
    }
    bool ok = true;
    if (!request.documents.isEmpty()) {
        QStringList uris;
        for (const QUrl &url : request.documents) {
            uris << url.toString(QUrl::FullyEncoded);
        }
        ok = call(QStringLiteral("Open"), {uris, platformData}, timeout);
    }
    if (ok && !request.action.isEmpty()) {
        ok = call(QStringLiteral("ActivateAction"), {request.action, QVariant::fromValue(QVariantList{}), platformData},
                  timeout);
    }
    return ok;
}

}  // namespace quillmoor::appkit
