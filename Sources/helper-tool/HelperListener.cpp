#include "HelperListener.h"

#include <algorithm>
#include <cerrno>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "Helper/HelperConstants.h"
#include "Helper/HelperFrameIO.h"
#include "Helper/HelperLog.h"
#include "LoginUser.h"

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
    : listenFd_(listenFd), service_(service), limits_(limits), reading_(reading), slots_(limits.connections) {}

void HelperListener::refuse(int fd, const HelperPeer &peer, ConnectionSlots::Refusal why) {
    const bool share = why == ConnectionSlots::Refusal::userShareUsed;
    // The peer's own uid, whomever it was counted as.
    HelperLog::refusal(peer.uid, QStringLiteral("xpc"),
                       QStringLiteral("busy uid=%1: %2")
                           .arg(peer.pid > 0 ? QString::number(peer.uid) : QStringLiteral("?"),
                                share ? QStringLiteral("this user's share of connections is in use")
                                      : QStringLiteral("all connections are in use")));
    HelperFrameIO::write(fd, ConnectionSlots::answerTo(why).encode(), std::chrono::milliseconds(100));
}

void HelperListener::refuseUnknown(int fd, const HelperPeer &peer) {
    HelperLog::refusal(peer.uid, QStringLiteral("xpc"),
                       QStringLiteral("refused connection uid=%1 pid=%2: the connecting process has ended or cannot be known")
                           .arg(peer.pid > 0 ? QString::number(peer.uid) : QStringLiteral("?"))
                           .arg(peer.pid));
    HelperFrameIO::write(fd,
                         HelperReply::ofError(HelperProtocolErrorCode::notAuthorized,
                                              QStringLiteral("the connecting process has ended or cannot be identified"))
                             .encode(),
                         std::chrono::milliseconds(100));
}

void HelperListener::run() {
    for (;;) {
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED || errno == EMFILE || errno == ENFILE || errno == ENOBUFS ||
                errno == ENOMEM) {
                // Out of descriptors or memory: give the connections being served a moment to finish.
                if (errno != EINTR && errno != ECONNABORTED) std::this_thread::sleep_for(std::chrono::milliseconds(50));
                continue;
            }
            HelperLog::error(QStringLiteral("lifecycle"), QStringLiteral("accept failed errno=%1").arg(errno));
            return;
        }
        // The peer is read once, from the kernel, when it connects; its later requests cannot change it.
        const HelperPeer peer = HelperPeer::ofSocket(fd, reading_);
        const CountedUser counted = LoginUser::countedUser(peer);
        if (counted.kind == CountedUser::Kind::ended) {
            refuseUnknown(fd, peer);
            ::close(fd);
            continue;
        }
        auto taken = slots_.take(counted.bucket(), fd);
        if (const auto *refused = std::get_if<ConnectionSlots::Refusal>(&taken)) {
            refuse(fd, peer, *refused);
            ::close(fd);
            continue;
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
