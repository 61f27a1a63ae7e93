/*
 * Forks a holder child that creates a user namespace under a chosen uid, and keeps that namespace
 * open by descriptor so that other children can join it. The child sends one byte over a pipe: 'u'
 * when its namespace still waits for the parent's maps, 'm' when it mapped itself, 'x' when a step
 * failed. The parent touches the holder's /proc files only after that byte. A failure becomes the
 * text in unavailable_.
 */
#include "SubordinateIds.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace quillmoor::helpertest {
namespace {

bool writeAll(const std::string &path, const std::string &text) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    // The kernel takes an id map in a single write, so a short write counts as failure and is not
    // continued.
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    return written;
}

}  // namespace

bool SubordinateIds::enter(int namespaceFd, uid_t inner) {
    // Joining comes first because it gives the capabilities the other calls need; the uid changes
    // last because leaving uid 0 drops them. An id with no mapping in the namespace makes its call
    // fail.
    return ::setns(namespaceFd, CLONE_NEWUSER) == 0 && ::setgroups(0, nullptr) == 0 &&
           ::setresgid(inner, inner, inner) == 0 && ::setresuid(inner, inner, inner) == 0;
}

SubordinateIds::SubordinateIds(uid_t owner, uid_t first, uid_t count) {
    // With first 100000 and count 65536 the line is "0 100000 65536", so uid 5 inside is host uid
    // 100005.
    const std::string range = "0 " + std::to_string(first) + " " + std::to_string(count) + "\n";
    start(-1, owner, range);
}

SubordinateIds::SubordinateIds(const SubordinateIds &outer, uid_t inner) {
    // No child is forked here, so holder_ and fd_ stay -1 and the destructor has nothing to undo.
    if (outer.unavailable_) {
        unavailable_ = outer.unavailable_;
        return;
    }
    start(outer.fd_, inner, {});
}

// `maps` empty: the creator maps itself alone, from inside, as an unprivileged user may; otherwise this
// process, root of the parent namespace, writes them as newuidmap does.
void SubordinateIds::start(int outerFd, uid_t creator, const std::string &maps) {
    int ready[2];
    if (::pipe2(ready, O_CLOEXEC) != 0) {
        unavailable_ = "no pipe";
        return;
    }
    // When fork fails, holder_ is -1 and no child has the write end, so the read below meets end
    // of file and the namespace is reported as unavailable.
    holder_ = ::fork();
    if (holder_ == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        ::close(ready[0]);
        const bool joined = outerFd < 0 ? ::setgroups(0, nullptr) == 0 && ::setresgid(creator, creator, creator) == 0 &&
                                              ::setresuid(creator, creator, creator) == 0
                                        : enter(outerFd, creator);
        // Changing ids made it undumpable, which puts its own /proc files out of its reach.
        char status = joined && ::prctl(PR_SET_DUMPABLE, 1) == 0 && ::unshare(CLONE_NEWUSER) == 0 ? 'u' : 'x';
        if (status == 'u' && maps.empty()) {
            const std::string own = "0 " + std::to_string(creator) + " 1\n";
            // An unprivileged process may write gid_map only after setgroups is denied, so that
            // write has to come first.
            status = writeAll("/proc/self/setgroups", "deny") && writeAll("/proc/self/uid_map", own) &&
                             writeAll("/proc/self/gid_map", own)
                         ? 'm'
                         : 'x';
        }
        (void)!::write(ready[1], &status, 1);
        // Returning would run the rest of the test a second time in the child.
        for (;;) ::pause();  // until the end of the scope
    }
    ::close(ready[1]);
    char status = 0;
    const bool told = ::read(ready[0], &status, 1) == 1;
    ::close(ready[0]);
    const std::string folder = "/proc/" + std::to_string(holder_);
    if (!told || status == 'x') {
        unavailable_ = "cannot create a user namespace here";
    } else if (!maps.empty() && (!writeAll(folder + "/uid_map", maps) || !writeAll(folder + "/gid_map", maps))) {
        unavailable_ = std::string("cannot map the range: ") + std::strerror(errno);
    } else if ((fd_ = ::open((folder + "/ns/user").c_str(), O_RDONLY | O_CLOEXEC)) < 0) {
        unavailable_ = "cannot open the namespace";
    }
}

SubordinateIds::~SubordinateIds() {
    if (fd_ >= 0) ::close(fd_);
    // The check matters: kill with pid -1 would signal every process it may reach. A holder that
    // reported 'x' is still paused and is ended here too.
    if (holder_ > 0) {
        ::kill(holder_, SIGKILL);
        ::waitpid(holder_, nullptr, 0);
    }
}

}  // namespace quillmoor::helpertest
