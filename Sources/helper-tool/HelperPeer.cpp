#include "HelperPeer.h"

#include <QFile>

#include <sys/socket.h>

#include "qlm/qlm_control.h"

namespace quillmoor::helper {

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
    QlmProcessIdentity identity{};
    if (qlm_read_process_identity(cred.pid, &identity) != 0) {
        return peer;
    }
    peer.startTimeTicks = identity.start_time_ticks;
    peer.executablePath = QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(cred.pid));
    peer.identified = true;
    return peer;
}

}  // namespace quillmoor::helper
