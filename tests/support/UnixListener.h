// A listening Unix stream socket at a path in a temporary folder of its own, both removed with it, and
// connections to it, for tests of what waits to be accepted.
#pragma once

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace quillmoor::testing {

// A new socket connected to the listening one at `path`; -1 when it could not connect. Unless `waitForRoom`,
// also -1 at once when the listener's queue is full.
inline int connectUnix(const std::string &path, bool waitForRoom = true) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | (waitForRoom ? 0 : SOCK_NONBLOCK), 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0) return fd;
    if (fd >= 0) ::close(fd);
    return -1;
}

// The socket inode of `fd`; 0 when it has none.
inline uint64_t socketInodeOf(int fd) {
    struct stat facts {};
    return ::fstat(fd, &facts) == 0 ? facts.st_ino : 0;
}

// The cookie of socket `fd` (SO_COOKIE), which no other socket has; 0 when it has none.
inline uint64_t socketCookieOf(int fd) {
    uint64_t cookie = 0;
    socklen_t length = sizeof cookie;
    return ::getsockopt(fd, SOL_SOCKET, SO_COOKIE, &cookie, &length) == 0 ? cookie : 0;
}

class UnixListener {
public:
    // `socketFlags`: SOCK_NONBLOCK makes it as systemd makes the sockets it listens on (a service is handed it
    // so only with NonBlocking=yes).
    explicit UnixListener(int backlog, int socketFlags = 0) {
        char folder[] = "/tmp/qlm-listener-XXXXXX";
        if (::mkdtemp(folder) == nullptr) return;
        folder_ = folder;
        path_ = folder_ + "/listening.sock";
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | socketFlags, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path_.c_str(), sizeof(address.sun_path) - 1);
        // Clients of other users (and uids of a user namespace) may connect.
        ::chmod(folder, 0755);
        if (::bind(fd_, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0 ||
            ::chmod(path_.c_str(), 0666) != 0 || ::listen(fd_, backlog) != 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~UnixListener() {
        if (fd_ >= 0) ::close(fd_);
        if (!path_.empty()) ::unlink(path_.c_str());
        if (!folder_.empty()) ::rmdir(folder_.c_str());
    }
    UnixListener(const UnixListener &) = delete;
    UnixListener &operator=(const UnixListener &) = delete;

    // -1 when it could not be made.
    int fd() const { return fd_; }
    const std::string &path() const { return path_; }
    int connectOne() const { return connectUnix(path_); }

private:
    std::string folder_;
    std::string path_;
    int fd_ = -1;
};

}  // namespace quillmoor::testing
