#include "HelperListener.h"

#include <cerrno>
#include <sys/socket.h>
#include <thread>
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

HelperListenerLimits HelperListenerLimits::standard() {
    using C = core::HelperConstants;
    return {C::maxRequestBytes, std::chrono::milliseconds(C::readTimeoutMs), std::chrono::milliseconds(C::writeTimeoutMs),
            C::maxConcurrentConnections};
}

HelperListener::HelperListener(int listenFd, HelperService &service, HelperListenerLimits limits)
    : listenFd_(listenFd), service_(service), limits_(limits) {}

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
        if (active_.fetch_add(1) >= limits_.maxConnections) {
            active_.fetch_sub(1);
            HelperFrameIO::write(fd, HelperReply::ofError(HelperProtocolErrorCode::busy, QStringLiteral("too many connections")).encode(),
                                 std::chrono::milliseconds(100));
            ::close(fd);
            continue;
        }
        try {
            std::thread([this, fd] {
                serve(fd);
                ::close(fd);
                active_.fetch_sub(1);
            }).detach();
        } catch (const std::system_error &) {
            ::close(fd);
            active_.fetch_sub(1);
        }
    }
}

void HelperListener::serve(int fd) {
    // The peer is read once, from the kernel, when it connects; its later requests cannot change it.
    const HelperPeer peer = HelperPeer::ofSocket(fd);
    for (;;) {
        const core::FrameRead frame = HelperFrameIO::read(fd, limits_.maxRequestBytes, limits_.readTimeout);
        std::optional<HelperReply> closing;
        switch (frame.status) {
        case FrameReadStatus::ok:
            if (!HelperFrameIO::write(fd, service_.handle(peer, frame.payload), limits_.writeTimeout)) return;
            continue;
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
        HelperLog::warning(QStringLiteral("xpc"), QStringLiteral("closing connection uid=%1 pid=%2: %3")
                                                      .arg(peer.uid)
                                                      .arg(peer.pid)
                                                      .arg(QString::fromLatin1(core::helperProtocolErrorName(closing->error->code))));
        HelperFrameIO::write(fd, closing->encode(), std::chrono::milliseconds(100));
        return;
    }
}

}  // namespace quillmoor::helper
