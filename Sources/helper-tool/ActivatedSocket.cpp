/*
 * Takes over a listening socket announced through the environment. The variables are read and
 * cleared first, and activatedSocketFd judges their values without touching process state. Only
 * then is the descriptor itself probed, since the variables alone don't prove what it is.
 */
#include "ActivatedSocket.h"

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillmoor::helper {
namespace {

bool parseWhole(const char *text, long long &out) {
    if (text == nullptr || *text == '\0') return false;
    const char *end = text + std::strlen(text);
    auto [ptr, ec] = std::from_chars(text, end, out);
    // Trailing text fails here: "3x" stores 3 in out but stops before end, so out counts only on
    // true.
    return ec == std::errc() && ptr == end;
}

}  // namespace

int activatedSocketFd(const char *listenPid, const char *listenFds, pid_t self) {
    long long pid = 0;
    long long count = 0;
    if (!parseWhole(listenPid, pid) || pid != self || !parseWhole(listenFds, count) || count < 1) {
        return -1;
    }
    return kFirstActivatedFd;
}

int takeActivatedSocket() {
    const int fd = activatedSocketFd(std::getenv("LISTEN_PID"), std::getenv("LISTEN_FDS"), ::getpid());
    ::unsetenv("LISTEN_PID");
    ::unsetenv("LISTEN_FDS");
    ::unsetenv("LISTEN_FDNAMES");
    if (fd < 0) return -1;
    struct stat st{};
    int type = 0;
    int listening = 0;
    socklen_t length = sizeof(type);
    socklen_t length2 = sizeof(listening);
    // SO_ACCEPTCONN is nonzero only after listen(), so a connected stream socket is turned down
    // too.
    if (::fstat(fd, &st) != 0 || !S_ISSOCK(st.st_mode) ||
        ::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &length) != 0 || type != SOCK_STREAM ||
        ::getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &length2) != 0 || listening == 0) {
        return -1;
    }
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    return fd;
}

}  // namespace quillmoor::helper
