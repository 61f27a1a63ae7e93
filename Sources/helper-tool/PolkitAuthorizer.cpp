#include "PolkitAuthorizer.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusUnixFileDescriptor>
#include <QMap>
#include <QVariantMap>

namespace quillmoor::helper {
namespace {

using StringMap = QMap<QString, QString>;

constexpr uint32_t kAllowUserInteraction = 1;
// polkit answers a check that may not ask anyone at once; this only bounds a stuck bus.
constexpr int kQuickAnswerMs = 25'000;

QDBusConnection systemBus() {
    // One named connection for all connection threads; QtDBus serialises calls on it.
    static const QDBusConnection bus =
        QDBusConnection::connectToBus(QDBusConnection::SystemBus, QStringLiteral("quillmoor-helper-polkit"));
    return bus;
}

// polkit's subject, (sa{sv}). A registered type, so that it is marshalled when the message is sent,
// on a connection that can pass the pidfd; an argument built beforehand could not carry it.
struct Subject {
    QString kind;
    QVariantMap details;
};

QDBusArgument &operator<<(QDBusArgument &out, const Subject &subject) {
    out.beginStructure();
    out << subject.kind << subject.details;
    out.endStructure();
    return out;
}

const QDBusArgument &operator>>(const QDBusArgument &in, Subject &subject) {
    in.beginStructure();
    in >> subject.kind >> subject.details;
    in.endStructure();
    return in;
}

Subject subjectOf(const HelperPeer &peer, bool withPidfd) {
    QVariantMap details;
    details.insert(QStringLiteral("pid"), QVariant::fromValue(static_cast<uint32_t>(peer.pid)));
    details.insert(QStringLiteral("start-time"), QVariant::fromValue(static_cast<quint64>(peer.startTimeTicks)));
    details.insert(QStringLiteral("uid"), QVariant::fromValue(static_cast<int32_t>(peer.uid)));
    if (withPidfd && peer.pidfd) {
        // polkit 121 and later build the subject from the pidfd, which cannot name a successor that
        // reused the pid; older ones ignore the key and use pid and start time.
        details.insert(QStringLiteral("pidfd"), QVariant::fromValue(QDBusUnixFileDescriptor(*peer.pidfd)));
    }
    return {QStringLiteral("unix-process"), details};
}

}  // namespace

const char *authorizationDecisionName(AuthorizationDecision decision) {
    switch (decision) {
    case AuthorizationDecision::authorized: return "authorized";
    case AuthorizationDecision::denied: return "denied";
    case AuthorizationDecision::challenge: return "challenge";
    case AuthorizationDecision::unavailable: return "unavailable";
    }
    return "unavailable";
}

PolkitAuthorizer::PolkitAuthorizer(int timeoutMs) : timeoutMs_(timeoutMs) {
    qDBusRegisterMetaType<StringMap>();
    qDBusRegisterMetaType<Subject>();
}

AuthorizationDecision PolkitAuthorizer::check(const HelperPeer &peer, const char *actionId, bool allowInteraction) {
    if (!peer.identified) {
        return AuthorizationDecision::denied;
    }
    QDBusConnection bus = systemBus();
    if (!bus.isConnected()) {
        return AuthorizationDecision::unavailable;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.PolicyKit1"), QStringLiteral("/org/freedesktop/PolicyKit1/Authority"),
        QStringLiteral("org.freedesktop.PolicyKit1.Authority"), QStringLiteral("CheckAuthorization"));
    const bool passFd = bus.connectionCapabilities().testFlag(QDBusConnection::UnixFileDescriptorPassing);
    call << QVariant::fromValue(subjectOf(peer, passFd)) << QString::fromLatin1(actionId) << QVariant::fromValue(StringMap())
         << QVariant::fromValue(allowInteraction ? kAllowUserInteraction : 0u) << QString();
    const QDBusMessage reply = bus.call(call, QDBus::Block, allowInteraction ? timeoutMs_ : kQuickAnswerMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        return AuthorizationDecision::unavailable;
    }
    const QVariant first = reply.arguments().constFirst();
    if (!first.canConvert<QDBusArgument>()) {
        return AuthorizationDecision::unavailable;
    }
    const QDBusArgument result = first.value<QDBusArgument>();
    if (result.currentSignature() != QLatin1String("(bba{ss})")) {
        return AuthorizationDecision::unavailable;
    }
    bool authorized = false;
    bool challenge = false;
    StringMap details;
    result.beginStructure();
    result >> authorized >> challenge >> details;
    result.endStructure();
    if (authorized) return AuthorizationDecision::authorized;
    return challenge ? AuthorizationDecision::challenge : AuthorizationDecision::denied;
}

}  // namespace quillmoor::helper
