#include "PolkitAuthorizer.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDBusUnixFileDescriptor>
#include <QMap>
#include <QVariantMap>

#include <cerrno>
#include <memory>
#include <mutex>
#include <optional>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include "Support/QtHandoff.h"

namespace quillmoor::helper {
namespace {

using StringMap = QMap<QString, QString>;

constexpr uint32_t kAllowUserInteraction = 1;
// polkit answers a check that may not ask anyone at once; this only bounds a stuck bus.
constexpr int kQuickAnswerMs = 25'000;
// The bus reports its own time-out as an answer; this only bounds a wait for an answer that never comes.
constexpr auto kAnswerMargin = std::chrono::seconds(5);

const QString kPolkitService = QStringLiteral("org.freedesktop.PolicyKit1");
const QString kAuthorityPath = QStringLiteral("/org/freedesktop/PolicyKit1/Authority");
const QString kAuthorityInterface = QStringLiteral("org.freedesktop.PolicyKit1.Authority");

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

// polkit's answer to one check, handed over from the thread that hears it to the one that waits.
class PendingAnswer {
public:
    enum class Wait { answered, hungUp, timedOut };

    PendingAnswer() : ready_(::eventfd(0, EFD_CLOEXEC)) {}
    ~PendingAnswer() {
        if (ready_ >= 0) ::close(ready_);
    }
    PendingAnswer(const PendingAnswer &) = delete;
    PendingAnswer &operator=(const PendingAnswer &) = delete;

    bool valid() const { return ready_ >= 0; }
    void set(const QDBusMessage &reply) {
        {
            std::lock_guard guard(lock_);
            reply_ = reply;
        }
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(ready_, &one, sizeof one);
    }
    QDBusMessage reply() const {
        std::lock_guard guard(lock_);
        return reply_.value_or(QDBusMessage());
    }
    // Until the answer comes, `watchedFd` (when not -1) hangs up, or `limit` passes.
    Wait waitFor(int watchedFd, std::chrono::milliseconds limit) const {
        using Clock = std::chrono::steady_clock;
        const Clock::time_point deadline = Clock::now() + limit;
        for (;;) {
            pollfd fds[2] = {{ready_, POLLIN, 0}, {watchedFd, POLLRDHUP, 0}};
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
            const int n = ::poll(fds, watchedFd >= 0 ? 2 : 1, static_cast<int>(std::max<int64_t>(0, left.count())));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return Wait::timedOut;
            if (fds[0].revents & POLLIN) return Wait::answered;
            if (watchedFd >= 0 && (fds[1].revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL))) return Wait::hungUp;
            if (n == 0) return Wait::timedOut;
        }
    }

private:
    const int ready_;
    mutable std::mutex lock_;
    std::optional<QDBusMessage> reply_;
};

AuthorizationDecision decisionOf(const QDBusMessage &reply) {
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

}  // namespace

const char *authorizationDecisionName(AuthorizationDecision decision) {
    switch (decision) {
    case AuthorizationDecision::authorized: return "authorized";
    case AuthorizationDecision::denied: return "denied";
    case AuthorizationDecision::challenge: return "challenge";
    case AuthorizationDecision::unavailable: return "unavailable";
    case AuthorizationDecision::abandoned: return "abandoned";
    case AuthorizationDecision::crowded: return "crowded";
    case AuthorizationDecision::promptsFull: return "promptsFull";
    }
    return "unavailable";
}

PolkitAuthorizer::PolkitAuthorizer(int timeoutMs) : timeoutMs_(timeoutMs) {
    qDBusRegisterMetaType<StringMap>();
    qDBusRegisterMetaType<Subject>();
    answers_.setObjectName(QStringLiteral("polkit answers"));
    context_ = new QObject;
    context_->moveToThread(&answers_);
    answers_.start();
}

PolkitAuthorizer::~PolkitAuthorizer() {
    QMetaObject::invokeMethod(context_, &QObject::deleteLater, Qt::QueuedConnection);
    answers_.quit();
    answers_.wait();
}

AuthorizationDecision PolkitAuthorizer::check(const HelperPeer &peer, const char *actionId, bool allowInteraction,
                                              int watchedFd) {
    if (!peer.identified) {
        return AuthorizationDecision::denied;
    }
    QDBusConnection bus = systemBus();
    if (!bus.isConnected()) {
        return AuthorizationDecision::unavailable;
    }
    const auto answer = std::make_shared<PendingAnswer>();
    if (!answer->valid()) {
        return AuthorizationDecision::unavailable;
    }
    // Unique among this connection's checks, as polkit requires of the ids of one caller.
    const QString cancellationId = QStringLiteral("quillmoor-helper-%1").arg(++checks_);
    QDBusMessage call =
        QDBusMessage::createMethodCall(kPolkitService, kAuthorityPath, kAuthorityInterface, QStringLiteral("CheckAuthorization"));
    const bool passFd = bus.connectionCapabilities().testFlag(QDBusConnection::UnixFileDescriptorPassing);
    call << QVariant::fromValue(subjectOf(peer, passFd)) << QString::fromLatin1(actionId) << QVariant::fromValue(StringMap())
         << QVariant::fromValue(allowInteraction ? kAllowUserInteraction : 0u) << cancellationId;
    const int waitMs = allowInteraction ? timeoutMs_ : kQuickAnswerMs;
    // Sent from this thread, so that a cancellation sent from it later cannot overtake the check; the call
    // is handed to the thread that hears its answer.
    const QDBusPendingCall pending = bus.asyncCall(call, waitMs);
    QMetaObject::invokeMethod(
        context_,
        core::QtHandoff([pending, answer] {
            auto *watcher = new QDBusPendingCallWatcher(pending);
            QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [answer](QDBusPendingCallWatcher *done) {
                answer->set(done->reply());
                done->deleteLater();
            });
        }),
        Qt::QueuedConnection);
    const PendingAnswer::Wait waited = answer->waitFor(watchedFd, std::chrono::milliseconds(waitMs) + kAnswerMargin);
    const AuthorizationDecision decision =
        waited == PendingAnswer::Wait::answered ? decisionOf(answer->reply())
        : waited == PendingAnswer::Wait::hungUp ? AuthorizationDecision::abandoned
                                                : AuthorizationDecision::unavailable;
    if (waited != PendingAnswer::Wait::answered || decision == AuthorizationDecision::unavailable) {
        // Nobody waits for this check any more (or the bus gave up on it while polkit may still be asking the
        // user): polkit drops it and its prompt. Its answer to this is of no use, and is dropped.
        QDBusMessage cancel = QDBusMessage::createMethodCall(kPolkitService, kAuthorityPath, kAuthorityInterface,
                                                             QStringLiteral("CancelCheckAuthorization"));
        cancel << cancellationId;
        bus.asyncCall(cancel, kQuickAnswerMs);
    }
    return decision;
}

}  // namespace quillmoor::helper
