#include "FuseRootedProcess.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "BecomeUid.h"

extern char **environ;

namespace quillmoor::testing {
namespace {

constexpr const char *kProgram = "/usr/bin/perl";

bool writeFile(const char *path, const std::string &text) {
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    return written;
}

void sendText(int channel, const std::string &text) { (void)!::send(channel, text.data(), text.size(), MSG_NOSIGNAL); }

std::string receiveText(int channel, int *fd = nullptr) {
    char text[512];
    iovec part{text, sizeof text};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    const ssize_t got = ::recvmsg(channel, &message, MSG_CMSG_CLOEXEC);
    if (got <= 0) return "the child ended";
    if (fd != nullptr) {
        for (cmsghdr *c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c)) {
            if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_RIGHTS) std::memcpy(fd, CMSG_DATA(c), sizeof(int));
        }
    }
    return std::string(text, static_cast<size_t>(got));
}

void sendDescriptor(int channel, int fd) {
    char text[] = "fd";
    iovec part{text, 2};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    cmsghdr *c = CMSG_FIRSTHDR(&message);
    c->cmsg_level = SOL_SOCKET;
    c->cmsg_type = SCM_RIGHTS;
    c->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(c), &fd, sizeof(int));
    (void)!::sendmsg(channel, &message, MSG_NOSIGNAL);
}

// In the forked child: becomes `uid`, takes namespaces of its own when it needs them, mounts when asked
// to, says "ok" or why not, and runs perl rooted in `target`, which then runs `then`. Never returns.
[[noreturn]] void becomeRooted(int channel, uid_t uid, bool ownMount, const std::string &folder, std::string target,
                               const std::string &then) {
    const auto fail = [channel](const std::string &why) {
        sendText(channel, why + ": " + std::strerror(errno));
        ::_exit(2);
    };
    if (uid != 0 && !becomeUid(uid)) {
        fail("becoming the user");
    }
    // Changing users made it undumpable, which gives its /proc files to root: it could not map itself.
    if (::prctl(PR_SET_DUMPABLE, 1) != 0) fail("dumpable");
    // Anybody may chroot and mount inside a user namespace of their own.
    if (ownMount || uid != 0) {
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) fail("unshare");
        if (!writeFile("/proc/self/setgroups", "deny") || !writeFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
            !writeFile("/proc/self/gid_map", "0 " + std::to_string(uid) + " 1")) {
            fail("mapping the user");
        }
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) fail("private mounts");
    }
    if (ownMount) {
        // The connection belongs to the namespace it is opened in; the test serves it.
        const int device = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
        if (device < 0) fail("/dev/fuse");
        const std::string fuse = folder + "/fuse";
        const std::string options = "fd=" + std::to_string(device) + ",rootmode=40000,user_id=0,group_id=0,allow_other";
        if (::mount("quillmoor-test", fuse.c_str(), "fuse", MS_NOSUID | MS_NODEV, options.c_str()) != 0) fail("mount fuse");
        // Served once mounted (a device not mounted yet cannot be read); overlayfs then asks it at once.
        sendDescriptor(channel, device);
        if (receiveText(channel) != "go") ::_exit(2);
        const std::string layers = "lowerdir=" + fuse + ":" + folder + "/empty";
        if (::mount("overlay", target.c_str(), "overlay", 0, layers.c_str()) != 0) fail("mount overlay");
        ::close(device);
    }
    sendText(channel, "ok");
    // It tells when it is rooted: through the channel, which is its standard output from now on.
    if (::dup2(channel, STDOUT_FILENO) < 0) ::_exit(2);
    std::string script = "chroot($ARGV[0]) or die \"chroot: $!\"; chdir('/') or die; "
                         "syswrite(STDOUT, 'rooted'); close(STDOUT); " + then;
    char *const argv[] = {const_cast<char *>("perl"), const_cast<char *>("-e"), script.data(), target.data(), nullptr};
    ::execve(kProgram, argv, environ);
    ::_exit(127);
}

}  // namespace

FuseRootedProcess::FuseRootedProcess(Mount mount, uid_t uid, std::string then) {
    if (mount == Mount::hostAllowOther) {
        server_ = std::make_unique<StallingFuseMount>("/bin/sleep", 1, StallingFuseMount::Caching::nothing);
        if (!server_->error().empty()) {
            error_ = server_->error();
            return;
        }
        int channel[2];
        if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, channel) != 0) {
            error_ = "no socket pair";
            return;
        }
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(channel[0]);
            becomeRooted(channel[1], uid, false, {}, server_->mountPoint(), then);
        }
        ::close(channel[1]);
        const std::string said = receiveText(channel[0]);
        error_ = said == "ok" ? waitUntilRooted(channel[0]) : said;
        ::close(channel[0]);
        return;
    }
    error_ = startInOwnNamespace(uid, then);
}

std::string FuseRootedProcess::startInOwnNamespace(uid_t uid, const std::string &then) {
    char folder[] = "/tmp/qlm-fuse-ns-XXXXXX";
    if (::mkdtemp(folder) == nullptr) return "no folder";
    folder_ = folder;
    for (const char *sub : {"", "/fuse", "/empty", "/merged"}) {
        const std::string path = folder_ + sub;
        if ((*sub != '\0' && ::mkdir(path.c_str(), 0755) != 0) || ::chmod(path.c_str(), 0755) != 0) return "no folder";
    }
    int channel[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, channel) != 0) return "no socket pair";
    pid_ = ::fork();
    if (pid_ == 0) {
        ::close(channel[0]);
        becomeRooted(channel[1], uid, true, folder_, folder_ + "/merged", then);
    }
    ::close(channel[1]);
    int device = -1;
    std::string said = receiveText(channel[0], &device);
    if (said == "fd" && device >= 0) {
        server_ = std::make_unique<StallingFuseMount>(StallingFuseMount::Served{device}, "/bin/sleep", 1,
                                                      StallingFuseMount::Caching::nothing);
        sendText(channel[0], "go");
        said = receiveText(channel[0]);
    }
    const std::string outcome = said == "ok" ? waitUntilRooted(channel[0]) : said;
    ::close(channel[0]);
    return outcome;
}

std::string FuseRootedProcess::waitUntilRooted(int channel) {
    // Perl says so once its chroot is done; it ends (and the channel with it) if that failed.
    if (receiveText(channel) == "rooted") return {};
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
    return "perl could not chroot";
}

FuseRootedProcess::~FuseRootedProcess() {
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    // Its connection is aborted now, so that whatever still waits on it fails.
    server_.reset();
    if (!folder_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
}

}  // namespace quillmoor::testing
