// Children that take a user namespace of their own, as any user may, and say what they found through a
// channel: for tests of what the kernel lets a user do as root of their own namespace, and what it shows
// a reader inside one.
#pragma once

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <optional>
#include <sched.h>
#include <string>
#include <sys/prctl.h>
#include <unistd.h>

#include "ForkedChild.h"

namespace quillmoor::testing {

struct NamespaceUser {
    uid_t uid;
    gid_t gid;
};

// Who takes the namespace: nobody when the test runs as root, else the test's own user.
inline NamespaceUser unprivilegedUser() {
    constexpr uid_t kNobody = 65534;
    return ::geteuid() == 0 ? NamespaceUser{kNobody, kNobody} : NamespaceUser{::geteuid(), ::getegid()};
}

inline bool writeWholeFile(const char *path, const std::string &text) {
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    return written;
}

// In a forked child: becomes `user` when it is root and `user` is not; false when it could not.
inline bool becomeUser(NamespaceUser user) {
    return ::geteuid() != 0 || user.uid == 0 ||
           (::setgroups(0, nullptr) == 0 && ::setresgid(user.gid, user.gid, user.gid) == 0 &&
            ::setresuid(user.uid, user.uid, user.uid) == 0);
}

// A step a child could not take. `refused`: this system refuses it to anybody (no user to become, no user
// namespaces), which skips a test; otherwise the test is at fault.
struct NamespaceStep {
    const char *failed = nullptr;
    bool refused = false;
};

// In a forked child: becomes `user` (when it is root and `user` is not) and takes a new user namespace,
// with the namespaces of `alsoUnshare`, whose root is that user; its one group is mapped the same way.
inline NamespaceStep becomeRootOfOwnUserNamespace(NamespaceUser user, int alsoUnshare = 0) {
    if (!becomeUser(user)) return {"becoming an unprivileged user", true};
    // A change of user undoes the death signal and leaves the process undumpable, which gives its /proc
    // files to root: it could not map itself.
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::prctl(PR_SET_DUMPABLE, 1) != 0) return {"prctl", false};
    if (::unshare(CLONE_NEWUSER | alsoUnshare) != 0) return {"a user namespace", true};
    if (!writeWholeFile("/proc/self/setgroups", "deny") ||
        !writeWholeFile("/proc/self/uid_map", "0 " + std::to_string(user.uid) + " 1") ||
        !writeWholeFile("/proc/self/gid_map", "0 " + std::to_string(user.gid) + " 1")) {
        return {"mapping the user", true};
    }
    return {};
}

// A forked child that reports through a channel: `said` is all it wrote there before it ended or ran
// another program (the channel closes on exec). It dies with the test, and is killed and reaped at the end.
class ReportingChild {
public:
    // `body` gets the channel's descriptor.
    template <typename Body>
    explicit ReportingChild(Body body) {
        int channel[2];
        if (::pipe2(channel, O_CLOEXEC) != 0) {
            said_ = "no pipe";
            return;
        }
        child_.emplace([&] {
            ::close(channel[0]);
            body(channel[1]);
        });
        ::close(channel[1]);
        char text[256];
        for (ssize_t got; (got = ::read(channel[0], text, sizeof text)) != 0;) {
            if (got > 0) said_.append(text, static_cast<size_t>(got));
            else if (errno != EINTR) break;
        }
        ::close(channel[0]);
    }
    ReportingChild(const ReportingChild &) = delete;
    ReportingChild &operator=(const ReportingChild &) = delete;

    pid_t pid() const { return child_ ? child_->pid() : -1; }
    const std::string &said() const { return said_; }

    // In the child: says `text` and why the last call failed, and ends.
    [[noreturn]] static void tellAndEnd(int channel, const std::string &text) {
        const std::string why = text + ": " + std::strerror(errno);
        (void)!::write(channel, why.data(), why.size());
        ::_exit(2);
    }

private:
    std::optional<ForkedChild> child_;
    std::string said_;
};

}  // namespace quillmoor::testing
