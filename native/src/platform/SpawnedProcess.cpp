#include "platform/SpawnedProcess.h"

#include "platform/Pidfd.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace quillmoor::native {

namespace {

// posix_spawn's file actions and attributes, released on every path.
struct SpawnSetup {
    posix_spawn_file_actions_t actions{};
    posix_spawnattr_t attr{};
    bool actionsReady = false;
    bool attrReady = false;
    ~SpawnSetup() {
        if (actionsReady) posix_spawn_file_actions_destroy(&actions);
        if (attrReady) posix_spawnattr_destroy(&attr);
    }
};

}  // namespace

SpawnedProcess &SpawnedProcess::operator=(SpawnedProcess &&other) noexcept {
    if (this != &other) {
        stop();
        pid_ = other.pid_;
        other.pid_ = 0;
        pidfd_ = std::move(other.pidfd_);
        stdin_ = std::move(other.stdin_);
        stdout_ = std::move(other.stdout_);
    }
    return *this;
}

SpawnedProcess::~SpawnedProcess() { stop(); }

int SpawnedProcess::start(const std::vector<std::string> &argv) {
    stop();
    if (argv.empty() || argv[0].empty() || argv[0][0] != '/') {
        return EINVAL;
    }
    // Close-on-exec everywhere: only the dup2 copies reach the child, so no other child of this
    // program inherits the ends and holds the tool's input open.
    int inPipe[2];
    int outPipe[2];
    if (::pipe2(inPipe, O_CLOEXEC) != 0) {
        return errno;
    }
    UniqueFd inRead(inPipe[0]);
    UniqueFd inWrite(inPipe[1]);
    if (::pipe2(outPipe, O_CLOEXEC) != 0) {
        return errno;
    }
    UniqueFd outRead(outPipe[0]);
    UniqueFd outWrite(outPipe[1]);

    SpawnSetup setup;
    int err = posix_spawn_file_actions_init(&setup.actions);
    if (err != 0) return err;
    setup.actionsReady = true;
    err = posix_spawnattr_init(&setup.attr);
    if (err != 0) return err;
    setup.attrReady = true;
    if ((err = posix_spawn_file_actions_adddup2(&setup.actions, inRead.get(), STDIN_FILENO)) != 0 ||
        (err = posix_spawn_file_actions_adddup2(&setup.actions, outWrite.get(), STDOUT_FILENO)) != 0 ||
        (err = posix_spawn_file_actions_addopen(&setup.actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0)) != 0 ||
        // A long-lived child must not hold the program's other pipes and sockets open.
        (err = posix_spawn_file_actions_addclosefrom_np(&setup.actions, STDERR_FILENO + 1)) != 0) {
        return err;
    }
    // A group of its own, so that stopping it also reaches whatever it forked.
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGTERM);
    sigset_t none;
    sigemptyset(&none);
    if ((err = posix_spawnattr_setpgroup(&setup.attr, 0)) != 0 ||
        (err = posix_spawnattr_setsigdefault(&setup.attr, &defaults)) != 0 ||
        (err = posix_spawnattr_setsigmask(&setup.attr, &none)) != 0 ||
        (err = posix_spawnattr_setflags(&setup.attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF |
                                                          POSIX_SPAWN_SETSIGMASK)) != 0) {
        return err;
    }

    std::vector<char *> args;
    args.reserve(argv.size() + 1);
    for (const std::string &arg : argv) {
        args.push_back(const_cast<char *>(arg.c_str()));
    }
    args.push_back(nullptr);

    pid_t pid = 0;
    err = ::posix_spawn(&pid, argv[0].c_str(), &setup.actions, &setup.attr, args.data(), environ);
    if (err != 0) {
        return err;
    }
    // Until we reap it, the child's pid (and so its group id) cannot be reused; the pidfd keeps
    // every later check tied to this very process.
    int pidfd = openPidfd(pid);
    if (pidfd < 0) {
        err = errno;
        ::kill(-pid, SIGKILL);
        ::kill(pid, SIGKILL);
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        return err;
    }
    pid_ = pid;
    pidfd_ = UniqueFd(pidfd);
    stdin_ = std::move(inWrite);
    stdout_ = std::move(outRead);
    return 0;
}

bool SpawnedProcess::hasExited() const noexcept {
    if (!pidfd_.valid()) {
        return true;
    }
    siginfo_t info{};
    if (::waitid(static_cast<idtype_t>(P_PIDFD), static_cast<id_t>(pidfd_.get()), &info,
                 WEXITED | WNOHANG | WNOWAIT) != 0) {
        return true;
    }
    return info.si_pid != 0;
}

bool SpawnedProcess::waitForExit(int timeoutMs) const noexcept {
    // A pidfd turns readable when its process exits.
    pollfd pfd{pidfd_.get(), POLLIN, 0};
    int rc = 0;
    do {
        rc = ::poll(&pfd, 1, timeoutMs);
    } while (rc < 0 && errno == EINTR);
    return rc > 0 || hasExited();
}

bool SpawnedProcess::leaderUnreaped() const noexcept {
    if (!pidfd_.valid()) {
        return false;
    }
    siginfo_t info{};
    int rc = 0;
    do {
        rc = ::waitid(static_cast<idtype_t>(P_PIDFD), static_cast<id_t>(pidfd_.get()), &info,
                      WEXITED | WNOHANG | WNOWAIT);
    } while (rc != 0 && errno == EINTR);
    return rc == 0;
}

void SpawnedProcess::signalGroup(int signal) const noexcept {
    // Safe only while the leader is unreaped: its zombie keeps the group id from being reused.
    if (leaderUnreaped()) {
        ::kill(-pid_, signal);
    }
}

void SpawnedProcess::stop(int graceChecks, int checkIntervalMs) noexcept {
    if (pid_ <= 0) {
        return;
    }
    stdin_ = UniqueFd();
    pidfdSendSignal(pidfd_.get(), SIGTERM);
    signalGroup(SIGTERM);
    bool exited = false;
    for (int i = 0; i < graceChecks && !exited; ++i) {
        exited = waitForExit(checkIntervalMs);
    }
    if (!exited) {
        pidfdSendSignal(pidfd_.get(), SIGKILL);
    }
    // Whatever the leader left behind in its group (a grandchild that ignored SIGTERM) goes too.
    signalGroup(SIGKILL);
    if (exited || waitForExit(10000)) {
        siginfo_t info{};
        while (::waitid(static_cast<idtype_t>(P_PIDFD), static_cast<id_t>(pidfd_.get()), &info, WEXITED) != 0 &&
               errno == EINTR) {
        }
    }
    pid_ = 0;
    pidfd_ = UniqueFd();
    stdout_ = UniqueFd();
}

}  // namespace quillmoor::native
