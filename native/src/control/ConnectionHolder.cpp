/*
 * Links a Unix connection to the process at its far end in two steps. unixPeerInode and
 * waitingClients turn a descriptor into socket inodes through the kernel's tables, and holdsSocket
 * looks for such an inode among a process's descriptor links. Both lookups first reduce their
 * descriptor to an inode and cookie, and hand any errno back unchanged. Nothing is kept between
 * calls, so an answer describes only the moment it was read.
 */
#include "control/ConnectionHolder.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/SockDiag.h"

namespace quillmoor::native {
namespace {

// The Unix socket `fd` as the kernel's tables name it: 0 and `socket`, or ENOTSOCK, or the errno of fstat
// or of its cookie.
int unixSocketIdentity(int fd, SocketIdentity &socket) {
    struct stat facts {};
    if (::fstat(fd, &facts) != 0) {
        return errno;
    }
    int domain = 0;
    socklen_t length = sizeof(domain);
    // A getsockopt that fails here is reported as ENOTSOCK too, not with its own errno.
    if (!S_ISSOCK(facts.st_mode) || ::getsockopt(fd, SOL_SOCKET, SO_DOMAIN, &domain, &length) != 0 || domain != AF_UNIX) {
        return ENOTSOCK;
    }
    uint64_t cookie = 0;
    length = sizeof(cookie);
    if (::getsockopt(fd, SOL_SOCKET, SO_COOKIE, &cookie, &length) != 0) {
        return errno;
    }
    socket = {facts.st_ino, cookie};
    return 0;
}

}  // namespace

int unixPeerInode(int fd, uint64_t &out) {
    SocketIdentity socket;
    if (const int err = unixSocketIdentity(fd, socket); err != 0) {
        return err;
    }
    UnixSocket row;
    if (const int err = unixSocketByIdentity(socket, row); err != 0) {
        return err;
    }
    if (row.peerInode == 0) {
        return ENOTCONN;
    }
    out = row.peerInode;
    return 0;
}

int waitingClients(int listenFd, std::vector<uint64_t> &out) {
    // Emptied before the first check, so a failed identity lookup does not leave an earlier call's
    // inodes behind.
    out.clear();
    SocketIdentity listener;
    if (const int err = unixSocketIdentity(listenFd, listener); err != 0) {
        return err;
    }
    return unixAcceptQueue(listener, out);
}

bool holdsSocket(const ProcFs &procFs, int32_t pid, uint64_t inode, size_t maxDescriptors) {
    // waitingClients gives inode 0 for a client that has closed its end, so 0 must match no
    // process.
    if (pid <= 0 || inode == 0) {
        return false;
    }
    UniqueFd folder = procFs.openDir(std::to_string(pid) + "/fd");
    // The walk stops at the bound, which the whole-folder walks of ProcFs do not.
    const int walked = folder.valid() ? ::fcntl(folder.get(), F_DUPFD_CLOEXEC, 0) : -1;
    // fdopendir takes over the duplicate and closedir closes it, while `folder` stays open for
    // readLinkAt. When fdopendir fails, the duplicate still has to be closed here.
    DIR *entries = walked >= 0 ? ::fdopendir(walked) : nullptr;
    if (entries == nullptr) {
        if (walked >= 0) ::close(walked);
        return false;
    }
    bool found = false;
    size_t seen = 0;
    std::string target;
    while (!found && seen < maxDescriptors) {
        const dirent *entry = ::readdir(entries);
        if (entry == nullptr) {
            break;
        }
        if (entry->d_name[0] == '.') {
            continue;
        }
        // Counted before the link is read, so files, pipes and unreadable links use up the bound
        // as well.
        ++seen;
        found = ProcFs::readLinkAt(folder.get(), entry->d_name, target) == 0 && parseSocketInode(target) == inode;
    }
    ::closedir(entries);
    return found;
}

}  // namespace quillmoor::native
