#include "HelperPeer.h"

#include <QFile>

#include <cerrno>
#include <climits>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "qlm/qlm_control.h"

#ifndef SO_PEERPIDFD
#define SO_PEERPIDFD 77
#endif

namespace quillmoor::helper {
namespace {

std::shared_ptr<const int> owned(int pidfd) {
    return std::shared_ptr<const int>(new int(pidfd), [](const int *fd) {
        ::close(*fd);
        delete fd;
    });
}

// The peer's pidfd as the socket keeps it. Absent with ENOPROTOOPT before Linux 6.5; any other error
// means the kernel has one to give but its process is gone.
struct SocketPidfd {
    std::shared_ptr<const int> pidfd;
    bool supported = true;
};

SocketPidfd pidfdOfSocket(int fd) {
    int pidfd = -1;
    socklen_t length = sizeof(pidfd);
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERPIDFD, &pidfd, &length) != 0) return {nullptr, errno != ENOPROTOOPT};
    if (length != sizeof(pidfd) || pidfd < 0) return {nullptr, true};
    return {owned(pidfd), true};
}

// The text of the peer's exe link. Only the link is read: a stat through it would ask the file system
// of the peer's program, which the peer may serve itself and never answer.
QString executableLinkText(int32_t pid) {
    char target[PATH_MAX];
    const ssize_t length = ::readlink(("/proc/" + std::to_string(pid) + "/exe").c_str(), target, sizeof target);
    return length > 0 ? QFile::decodeName(QByteArray(target, static_cast<qsizetype>(length))) : QString();
}

// The start time of the process at `pid`; nothing when there is none, or it has exited.
struct StartTime {
    std::optional<uint64_t> ticks;
    bool ended = false;  // no process, or a zombie; else the time could not be read
};

StartTime startTicksOf(int32_t pid) {
    QlmProcessIdentity identity{};
    const int32_t err = qlm_read_process_identity(pid, &identity);
    if (err == ESRCH || err == ENOENT || (err == 0 && identity.exited != 0)) return {std::nullopt, true};
    if (err != 0) return {};
    return {identity.start_time_ticks, false};
}

}  // namespace

bool PeerReading::peersCarryPidfd() const {
    if (!socketPidfd) return false;
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return false;
    const SocketPidfd own = pidfdOfSocket(pair[0]);
    ::close(pair[0]);
    ::close(pair[1]);
    return own.pidfd != nullptr;
}

bool HelperPeer::stillConnectedProcess() const {
    if (!pidfd) return true;
    // A pidfd polls readable once its process has exited.
    pollfd p{*pidfd, POLLIN, 0};
    return ::poll(&p, 1, 0) == 0;
}

HelperPeer HelperPeer::ofSocket(int fd, PeerReading reading) {
    HelperPeer peer;
    ucred cred{};
    socklen_t length = sizeof(cred);
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &length) != 0 || length != sizeof(cred) || cred.pid <= 0) {
        // No pid this program can see: nothing to show who connected.
        peer.unknown = Unknown::unproven;
        return peer;
    }
    peer.pid = cred.pid;
    peer.uid = cred.uid;
    peer.gid = cred.gid;
    SocketPidfd fromSocket;
    if (reading.socketPidfd) fromSocket = pidfdOfSocket(fd);
    else fromSocket.supported = false;
    if (fromSocket.supported && !fromSocket.pidfd) return peer;  // the connecting process is gone
    if (fromSocket.pidfd) {
        peer.pidfd = fromSocket.pidfd;
    } else if (reading.pidfdOpen) {
        // The pid the kernel recorded at connect may be another process's by now: whoever has it is pinned,
        // and taken for the peer only once it shows that it holds the other end of this connection.
        const long pidfd = ::syscall(SYS_pidfd_open, cred.pid, 0);
        if (pidfd < 0 && errno == ESRCH) return peer;
        if (pidfd >= 0) peer.pidfd = owned(static_cast<int>(pidfd));
    }
    const StartTime start = startTicksOf(cred.pid);
    if (!start.ticks) {
        if (!start.ended) peer.unknown = Unknown::unproven;
        return peer;
    }
    peer.startTimeTicks = *start.ticks;
    if (!fromSocket.pidfd) {
        peer.unknown = Unknown::unproven;
        peer.holderUnconfirmed = true;
        return peer;
    }
    peer.executablePath = executableLinkText(cred.pid);
    // Read while the pinned process was alive, the start time is that process's and no successor's.
    peer.identified = peer.stillConnectedProcess();
    return peer;
}

void HelperPeer::confirmHolder(int fd, std::optional<uint64_t> clientEnd) {
    if (!holderUnconfirmed) return;
    holderUnconfirmed = false;
    uint64_t end = 0;
    if (clientEnd) {
        end = *clientEnd;
    } else if (const int32_t err = qlm_unix_peer_inode(fd, &end); err != 0) {
        // ENOENT: a connection made in another network namespace, while the listener's queue was unread.
        if (err == ENOTCONN) unknown = Unknown::ended;
        return;
    }
    // The client closed its end before the connection was accepted.
    if (end == 0) {
        unknown = Unknown::ended;
        return;
    }
    const bool holds = qlm_process_holds_unix_socket(pid, end) != 0;
    // Without a pidfd, the start time read again says that the pid stayed with one process throughout.
    const bool samePinned = pidfd ? stillConnectedProcess() : startTicksOf(pid).ticks == startTimeTicks;
    if (!samePinned) {
        unknown = Unknown::ended;
        return;
    }
    if (!holds) return;
    executablePath = executableLinkText(pid);
    identified = true;
}

}  // namespace quillmoor::helper
