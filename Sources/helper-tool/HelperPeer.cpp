#include "HelperPeer.h"

#include <QFile>

#include <cerrno>
#include <climits>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

#include "qlm/qlm_control.h"

#ifndef SO_PEERPIDFD
#define SO_PEERPIDFD 77
#endif

namespace quillmoor::helper {
namespace {

std::shared_ptr<const int> peerPidfd(int fd) {
    int pidfd = -1;
    socklen_t length = sizeof(pidfd);
    // ENOPROTOOPT before Linux 6.5: the caller then relies on pid and start time alone.
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERPIDFD, &pidfd, &length) != 0 || length != sizeof(pidfd) || pidfd < 0) {
        return nullptr;
    }
    return std::shared_ptr<const int>(new int(pidfd), [](const int *owned) {
        ::close(*owned);
        delete owned;
    });
}

// The text of the peer's exe link. Only the link is read: a stat through it would ask the file system
// of the peer's program, which the peer may serve itself and never answer.
QString executableLinkText(int32_t pid) {
    char target[PATH_MAX];
    const ssize_t length = ::readlink(("/proc/" + std::to_string(pid) + "/exe").c_str(), target, sizeof target);
    return length > 0 ? QFile::decodeName(QByteArray(target, static_cast<qsizetype>(length))) : QString();
}

}  // namespace

bool HelperPeer::stillConnectedProcess() const {
    if (!pidfd) return true;
    // A pidfd polls readable once its process has exited.
    pollfd p{*pidfd, POLLIN, 0};
    return ::poll(&p, 1, 0) == 0;
}

HelperPeer HelperPeer::ofSocket(int fd) {
    HelperPeer peer;
    ucred cred{};
    socklen_t length = sizeof(cred);
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &length) != 0 || length != sizeof(cred) || cred.pid <= 0) {
        return peer;
    }
    peer.pid = cred.pid;
    peer.uid = cred.uid;
    peer.gid = cred.gid;
    peer.pidfd = peerPidfd(fd);
    QlmProcessIdentity identity{};
    if (qlm_read_process_identity(cred.pid, &identity) != 0) {
        return peer;
    }
    peer.startTimeTicks = identity.start_time_ticks;
    peer.executablePath = executableLinkText(cred.pid);
    // Read while the pidfd's process was alive, the start time is that process's and no successor's.
    peer.identified = peer.stillConnectedProcess();
    return peer;
}

}  // namespace quillmoor::helper
