#include "HelperListener.h"

#include <algorithm>
#include <cerrno>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <utility>
#include <unistd.h>

#include "Helper/HelperConstants.h"
#include "Helper/HelperFrameIO.h"
#include "Helper/HelperLog.h"

namespace quillmoor::helper {

using core::FrameReadStatus;
using core::HelperFrameIO;
using core::HelperLog;
using core::HelperProtocolErrorCode;
using core::HelperReply;

namespace {

using Clock = std::chrono::steady_clock;

// Waits until the client sends something (or hangs up) or `deadline` passes; whether a whole request
// frame is in by then.
bool requestArrives(const HelperConnection &connection, Clock::time_point deadline) {
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return false;
        pollfd p{connection.fd(), POLLIN, 0};
        const int n = ::poll(&p, 1, static_cast<int>(left));
        if (n > 0) return connection.requestQueued();
        if (n == 0 || errno != EINTR) return false;
    }
}

// An accepted connection waiting in a lane: closed if its job is dropped unrun.
class WaitingConnection {
public:
    explicit WaitingConnection(int fd) : fd_(fd) {}
    ~WaitingConnection() {
        if (fd_ >= 0) ::close(fd_);
    }
    WaitingConnection(const WaitingConnection &) = delete;
    WaitingConnection &operator=(const WaitingConnection &) = delete;
    int fd() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

// The lane of a peer yet to be shown to hold its connection: that of the user it counts as (root's for
// root alone); where that cannot be told, one of its uid's own, so that such peers do not wait behind
// each other.
int64_t laneOf(const HelperPeer &peer, const CountedUser &counted) {
    if (counted.kind == CountedUser::Kind::user) return counted.uid;
    return -1 - static_cast<int64_t>(peer.uid);
}

}  // namespace

HelperListenerLimits HelperListenerLimits::standard() {
    using C = core::HelperConstants;
    return {C::maxRequestBytes,
            std::chrono::milliseconds(C::readTimeoutMs),
            std::chrono::milliseconds(C::writeTimeoutMs),
            ConnectionSlotLimits::standard(),
            C::maxRequestsPerConnection,
            std::chrono::milliseconds(C::connectionLifetimeMs)};
}

HelperListener::HelperListener(int listenFd, HelperService &service, HelperListenerLimits limits, PeerReading reading)
    : service_(service), limits_(limits), reading_(reading), slots_(limits.connections),
      queue_(listenFd, !reading.peersCarryPidfd()) {}

void HelperListener::refuse(int fd, const HelperPeer &peer, ConnectionSlots::Refusal why, const QString &reason) {
    // The peer's own uid, whomever it was counted as.
    HelperLog::refusal(peer.uid, QStringLiteral("xpc"),
                       QStringLiteral("busy uid=%1: %2").arg(peer.pid > 0 ? QString::number(peer.uid) : QStringLiteral("?"), reason));
    HelperFrameIO::write(fd, ConnectionSlots::answerTo(why).encode(), std::chrono::milliseconds(100));
}

void HelperListener::refuse(int fd, const HelperPeer &peer, ConnectionSlots::Refusal why) {
    refuse(fd, peer, why,
           why == ConnectionSlots::Refusal::userShareUsed ? QStringLiteral("this user's share of connections is in use")
                                                          : QStringLiteral("all connections are in use"));
}

void HelperListener::refuseUnknown(int fd, const HelperPeer &peer, HelperPeer::Unknown why) {
    // Told apart, so that a live client that could not be identified does not take itself for ended.
    const QString what = why == HelperPeer::Unknown::ended ? QStringLiteral("the connecting process has ended")
                                                           : QStringLiteral("the connecting process could not be identified");
    HelperLog::refusal(peer.uid, QStringLiteral("xpc"),
                       QStringLiteral("refused connection uid=%1 pid=%2: %3")
                           .arg(peer.pid > 0 ? QString::number(peer.uid) : QStringLiteral("?"))
                           .arg(peer.pid)
                           .arg(what));
    HelperFrameIO::write(fd, HelperReply::ofError(HelperProtocolErrorCode::notAuthorized, what).encode(),
                         std::chrono::milliseconds(100));
}

void HelperListener::run() {
    for (;;) {
        const ListenerQueue::Accepted accepted = queue_.next();
        const int fd = accepted.fd;
        if (fd < 0) {
            const int error = accepted.error;
            if (error == EINTR || error == ECONNABORTED || error == EMFILE || error == ENFILE || error == ENOBUFS ||
                error == ENOMEM) {
                // Out of descriptors or memory: give the connections being served a moment to finish.
                if (error != EINTR && error != ECONNABORTED) std::this_thread::sleep_for(std::chrono::milliseconds(50));
                continue;
            }
            HelperLog::error(QStringLiteral("lifecycle"), QStringLiteral("accept failed errno=%1").arg(error));
            return;
        }
        // The peer is read once, from the kernel, when it connects; its later requests cannot change it.
        HelperPeer peer = HelperPeer::ofSocket(fd, reading_);
        const CountedUser counted = LoginUser::countedUser(peer);
        if (counted.kind == CountedUser::Kind::ended) {
            // A peer found, and gone before what was read of it was known to be its own, has ended.
            const bool found = peer.identified || peer.holderUnconfirmed;
            refuseUnknown(fd, peer, found ? HelperPeer::Unknown::ended : peer.unknown);
            ::close(fd);
            continue;
        }
        if (!peer.holderUnconfirmed) {
            admit(fd, peer, counted);
            continue;
        }
        const auto waiting = std::make_shared<WaitingConnection>(fd);
        const bool queued = lanes_.submit(laneOf(peer, counted), [this, waiting, peer, counted,
                                                                  clientEnd = accepted.clientEnd]() mutable {
            if (beforeHolderCheck) beforeHolderCheck(peer);
            peer.confirmHolder(waiting->fd(), clientEnd);
            const int shown = waiting->release();
            if (!peer.identified) {
                refuseUnknown(shown, peer, peer.unknown);
                ::close(shown);
                return;
            }
            admit(shown, peer, counted);
        });
        // Closed once `waiting` goes: the lane took nothing.
        if (!queued) {
            refuse(waiting->fd(), peer, ConnectionSlots::Refusal::userShareUsed,
                   QStringLiteral("too many of this user's connections wait to be identified"));
        }
    }
}

void HelperListener::admit(int fd, const HelperPeer &peer, const CountedUser &counted) {
    auto taken = slots_.take(counted.bucket(), fd);
    if (const auto *refused = std::get_if<ConnectionSlots::Refusal>(&taken)) {
        refuse(fd, peer, *refused);
        ::close(fd);
        return;
    }
    auto connection = std::get<std::shared_ptr<HelperConnection>>(std::move(taken));
    try {
        std::thread([this, connection, peer] {
            serve(connection, peer);
            slots_.give(connection);
            ::close(connection->fd());
        }).detach();
    } catch (const std::system_error &) {
        slots_.give(connection);
        ::close(fd);
    }
}

void HelperListener::serve(const std::shared_ptr<HelperConnection> &held, const HelperPeer &peer) {
    HelperConnection &connection = *held;
    using Phase = HelperConnection::Phase;
    const int fd = connection.fd();
    // A connection is not a lease: it ends after so many requests or so long, whatever it sends.
    const Clock::time_point endOfLife = Clock::now() + limits_.connectionLifetime;
    for (int served = 0;; ++served) {
        const auto lifeLeft = std::max(std::chrono::milliseconds(1),
                                       std::chrono::ceil<std::chrono::milliseconds>(endOfLife - Clock::now()));
        const Clock::time_point readDeadline = Clock::now() + std::min(limits_.readTimeout, lifeLeft);
        // A request that is in whole leaves idle before it is read: the slot table tells a connection that
        // waits for its client from one that has spoken by what waits in its socket, which the read empties.
        const bool whole = requestArrives(connection, readDeadline);
        if (whole && !connection.enter(Phase::answering)) return;
        const core::FrameRead frame = HelperFrameIO::read(
            fd, limits_.maxRequestBytes,
            std::max(std::chrono::milliseconds(1), std::chrono::ceil<std::chrono::milliseconds>(readDeadline - Clock::now())));
        std::optional<HelperReply> closing;
        if (frame.status == FrameReadStatus::ok &&
            (served >= limits_.maxRequestsPerConnection || Clock::now() >= endOfLife)) {
            // Answered, so the client learns why, and closed: it connects again and queues behind others.
            closing = HelperReply::ofError(HelperProtocolErrorCode::busy, QStringLiteral("connection used up; connect again"));
            HelperFrameIO::write(fd, closing->encode(), std::chrono::milliseconds(100));
            return;
        }
        switch (frame.status) {
        case FrameReadStatus::ok: {
            // Closed for another user while the request arrived: it is not answered.
            if (!whole && !connection.enter(Phase::answering)) return;
            // Let in without a slot while all were held: now that it has spoken, it takes one, or is told busy.
            if (const auto refused = slots_.admit(held)) {
                refuse(fd, peer, *refused);
                return;
            }
            const HelperService::Answer answer = service_.handle(peer, frame.payload, &connection);
            if (HelperFrameIO::write(fd, answer.bytes, limits_.writeTimeout) != 0 || !answer.keepConnection) return;
            connection.markServed();
            if (!connection.enter(Phase::idle)) return;
            continue;
        }
        case FrameReadStatus::closed:
        case FrameReadStatus::failed:
            return;
        case FrameReadStatus::tooLarge:
            closing = HelperReply::ofError(HelperProtocolErrorCode::frameTooLarge,
                                           QStringLiteral("request of %1 bytes exceeds %2").arg(frame.announcedLength).arg(limits_.maxRequestBytes));
            break;
        case FrameReadStatus::truncated:
            closing = HelperReply::ofError(HelperProtocolErrorCode::truncatedFrame, QStringLiteral("connection closed inside a frame"));
            break;
        case FrameReadStatus::timedOut:
            closing = HelperReply::ofError(HelperProtocolErrorCode::timedOut, QStringLiteral("request not received in time"));
            break;
        }
        // Closed for another user while its request was still coming: its socket is shut, and it is no fault.
        if (connection.phase() == Phase::closed) return;
        HelperLog::refusal(peer.uid, QStringLiteral("xpc"), QStringLiteral("closing connection uid=%1 pid=%2: %3")
                                                      .arg(peer.uid)
                                                      .arg(peer.pid)
                                                      .arg(QString::fromLatin1(core::helperProtocolErrorName(closing->error->code))));
        HelperFrameIO::write(fd, closing->encode(), std::chrono::milliseconds(100));
        return;
    }
}

}  // namespace quillmoor::helper
