// Unix sockets held by other processes, as on a busy machine: every reading of the kernel's socket table
// walks them.
#pragma once

#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <vector>

namespace quillmoor::bench {

class SocketCrowd {
public:
    explicit SocketCrowd(int sockets) {
        // Each process holds what its descriptor limit lets it (raising the hard limit takes a capability).
        while (held_ < sockets) {
            const int got = startHolder(sockets - held_);
            if (got <= 0) break;
            held_ += got;
        }
    }
    ~SocketCrowd() {
        for (const pid_t pid : holders_) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }
    SocketCrowd(const SocketCrowd &) = delete;
    SocketCrowd &operator=(const SocketCrowd &) = delete;
    int held() const { return held_; }

private:
    int startHolder(int wanted) {
        int ready[2];
        if (::pipe(ready) != 0) return 0;
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(ready[0]);
            rlimit limit{};
            ::getrlimit(RLIMIT_NOFILE, &limit);
            limit.rlim_cur = limit.rlim_max;
            ::setrlimit(RLIMIT_NOFILE, &limit);
            int held = 0;
            for (int pair[2]; held + 2 <= wanted && ::socketpair(AF_UNIX, SOCK_STREAM, 0, pair) == 0; held += 2) {
            }
            (void)!::write(ready[1], &held, sizeof held);
            for (;;) ::pause();
        }
        ::close(ready[1]);
        int held = 0;
        if (pid > 0) {
            holders_.push_back(pid);
            if (::read(ready[0], &held, sizeof held) != sizeof held) held = 0;
        }
        ::close(ready[0]);
        return held;
    }

    std::vector<pid_t> holders_;
    int held_ = 0;
};

}  // namespace quillmoor::bench
