/*
 * Decides which process serves a bus name and lets the others pass their work to it. A start
 * parses its arguments and calls claim; a secondary one then calls forward, which looks up the
 * owner and sends it one D-Bus call after another, each waited for in a local event loop. The
 * primary calls release when it ends. Failures leave their text in lastError_, which a later
 * success does not clear.
 */
#include "Automation/SingleInstance.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusReply>
#include <QDBusServiceWatcher>
#include <QDir>
#include <QEventLoop>
#include <QVariantMap>

#include <utility>

#include "Automation/ExplorerDBus.h"

namespace quillmoor::appkit {

// Sorts each argument into action, skipped option, URL or path, in that order of tests. The order
// matters: a path is whatever the earlier tests let through. Files are not checked for existence.
LaunchRequest LaunchRequest::parse(const QStringList &arguments, const QString &workingFolder) {
    LaunchRequest request;
    const QLatin1String actionOption("--action=");
    const QDir folder(workingFolder);
    for (const QString &argument : arguments) {
        // With several such options the last one wins, and "--action=" with nothing after it
        // leaves the action empty.
        if (argument.startsWith(actionOption)) {
            request.action = argument.mid(actionOption.size());
            continue;
        }
        if (argument.isEmpty() || argument.startsWith(QLatin1Char('-'))) {
            continue;
        }
        // Tested before the path case, otherwise an address would be taken for a relative file
        // name.
        if (argument.contains(QLatin1String("://"))) {
            const QUrl url(argument, QUrl::StrictMode);
            if (url.isValid() && url.isLocalFile()) {
                request.documents << url;
            }
            continue;
        }
        // An absolute argument ignores the folder. With the folder /a/b, "../c.txt" becomes
        // /a/c.txt and "/d.txt" stays as it is.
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
    // An invalid reply means the request itself failed; asking whether the name is registered
    // tells a taken name from a bus that gave nothing.
    if (!reply.isValid()) {
        lastError_ = reply.error().message();
        // Someone else has it (the error of a name that is taken) or the bus refused us: either way
        // this start must not serve.
        return bus->isServiceRegistered(serviceName_) ? Role::secondary : Role::noBus;
    }
    return reply.value() == QDBusConnectionInterface::ServiceRegistered ? Role::primary : Role::secondary;
}

QString SingleInstance::currentOwner() const {
    QDBusConnectionInterface *bus = connection_.interface();
    if (bus == nullptr) return {};
    const QDBusReply<QString> owner = bus->serviceOwner(serviceName_);
    return owner.isValid() ? owner.value() : QString();
}

// Sends asynchronously and waits in a nested loop, so other events of this thread, including
// further calls, can run before it returns. The watcher belongs to the caller and spans all calls
// of one forward.
SingleInstance::CallEnd SingleInstance::call(QDBusServiceWatcher &watcher, const QString &owner, const QString &method,
                                             const QVariantList &arguments, std::chrono::milliseconds timeout) {
    QDBusMessage message = QDBusMessage::createMethodCall(owner, QString::fromLatin1(ExplorerDBus::kObjectPath),
                                                          QString::fromLatin1(ExplorerDBus::kApplicationInterface),
                                                          method);
    message.setArguments(arguments);
    QDBusPendingCallWatcher pending(connection_.asyncCall(message, static_cast<int>(timeout.count())));
    bool ownerChanged = false;
    QEventLoop loop;
    QObject::connect(&pending, &QDBusPendingCallWatcher::finished, &loop, &QEventLoop::quit);
    QObject::connect(&watcher, &QDBusServiceWatcher::serviceOwnerChanged, &loop,
                     [&](const QString &, const QString &oldOwner, const QString &newOwner) {
                         // Only a change away from the addressed owner counts. If that is :1.5, a
                         // change from :1.5 to nobody or to :1.9 ends the wait, while one from
                         // :1.9 to :1.12 is ignored.
                         if (oldOwner == owner && newOwner != owner) {
                             ownerChanged = true;
                             loop.quit();
                         }
                     });
    // Events keep flowing while waiting, so a caller that also serves the name cannot lock itself.
    if (!pending.isFinished()) loop.exec();
    // Looked at before the reply, because both may have arrived in the same run of the loop.
    if (ownerChanged) {
        lastError_ = QStringLiteral("the running instance gave its name up before answering");
        return CallEnd::ownerChanged;
    }
    const QDBusMessage reply = pending.reply();
    // A timeout also arrives here as an error message, so it ends as failed with its text kept.
    if (reply.type() == QDBusMessage::ReplyMessage) return CallEnd::answered;
    lastError_ = reply.errorMessage();
    return CallEnd::failed;
}

// Builds the list of calls first, then sends them in order and stops at the first that is not
// answered. If Open is answered and ActivateAction then fails, the result is refused or notTaken
// although the documents were already delivered.
SingleInstance::Handover SingleInstance::forward(const LaunchRequest &request, std::chrono::milliseconds timeout) {
    // Watched before the owner is looked up, so that no change of owner after that goes unseen.
    QDBusServiceWatcher watcher(serviceName_, connection_, QDBusServiceWatcher::WatchForOwnerChange);
    const QString owner = currentOwner();
    if (owner.isEmpty()) {
        lastError_ = QStringLiteral("nobody owns the name any more");
        return Handover::notTaken;
    }
    const QVariantMap &platformData = request.platformData;
    QList<std::pair<QString, QVariantList>> calls;
    if (request.isEmpty()) {
        calls.append({QStringLiteral("Activate"), {platformData}});
    }
    if (!request.documents.isEmpty()) {
        QStringList uris;
        for (const QUrl &url : request.documents) {
            // Full encoding gives plain ASCII URIs: a space in a file name travels as %20.
            uris << url.toString(QUrl::FullyEncoded);
        }
        calls.append({QStringLiteral("Open"), {uris, platformData}});
    }
    if (!request.action.isEmpty()) {
        // The inner list is wrapped in a QVariant so that it stays one argument, the empty
        // parameter list, between the action name and the platform data.
        calls.append({QStringLiteral("ActivateAction"),
                      {request.action, QVariant::fromValue(QVariantList{}), platformData}});
    }
    for (const auto &[method, arguments] : calls) {
        switch (call(watcher, owner, method, arguments, timeout)) {
        case CallEnd::answered: continue;
        case CallEnd::ownerChanged: return Handover::notTaken;
        case CallEnd::failed:
            // An owner that is ending has given the name up before it refuses anything, and one that left
            // the bus has too: only an owner that still holds the name refused.
            return currentOwner() == owner ? Handover::refused : Handover::notTaken;
        }
    }
    return Handover::taken;
}

// Calls the bus's own ReleaseName directly, which allows a timeout to be set. The blocking mode
// runs no event loop, so nothing else of this thread is handled until the bus replies or the time
// is up.
bool SingleInstance::release() {
    if (!connection_.isConnected()) return false;
    QDBusMessage message = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("ReleaseName"));
    message << serviceName_;
    const QDBusMessage reply = connection_.call(message, QDBus::Block, static_cast<int>(kReleaseTimeout.count()));
    // Any normal reply counts as confirmation; its result code is not read.
    if (reply.type() != QDBusMessage::ReplyMessage) {
        lastError_ = reply.errorMessage();
        return false;
    }
    return true;
}

}  // namespace quillmoor::appkit
