/*
 * Runs the helper, its clients and its targets as real processes and plays polkit on a private
 * bus, so that tests judge the helper from outside. HelperProcess binds the socket and hands it to
 * the helper as descriptor 3; clients connect to its path and exchange frames through
 * HelperFrameIO. A client of another uid is a forked child, which reports back through a pipe, a
 * socket pair or shared memory. Objects that fork a child kill and reap it in their destructors.
 * The fake authority answers on its bus thread, and its tables are shared with the test thread
 * under one lock.
 */
#include "HelperTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <future>
#include <grp.h>
#include <map>
#include <new>
#include <poll.h>
#include <sched.h>
#include <spawn.h>
#include <sstream>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>

#include "BecomeUid.h"
#include "Helper/HelperConstants.h"
#include "ProcessState.h"
#include "Helper/HelperFrameIO.h"
#include "Helper/HelperRemoteDiagnostics.h"
#include "qlm/qlm_control.h"
#include "SubordinateIds.h"

extern char **environ;

namespace quillmoor::helpertest {

using core::HelperFrameIO;
using testing::becomeUid;
using core::HelperReply;
using core::HelperRequest;

namespace {

// Bounds the exchanges that need no person, so that a silent helper makes a test fail and not
// hang.
constexpr auto kReplyWait = std::chrono::milliseconds(10'000);

// The pointers lead into the given strings, so these must outlive the result and stay unchanged.
// The closing null is the end mark that execve needs.
std::vector<char *> pointers(std::vector<std::string> &strings) {
    std::vector<char *> out;
    for (std::string &s : strings) out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

}  // namespace

OpenTempDir::OpenTempDir() {
    std::string templ = (std::filesystem::temp_directory_path() / "qlm-helper-XXXXXX").string();
    // mkdtemp writes the chosen name over the X's in templ and makes the directory for its owner
    // only. The wider mode set next lets clients of other uids reach the socket inside.
    if (::mkdtemp(templ.data()) == nullptr) std::abort();
    ::chmod(templ.c_str(), 0755);
    path_ = templ;
}

OpenTempDir::~OpenTempDir() {
    // With an error code remove_all reports a failure without throwing, which a destructor must
    // not do.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

// With a uid the helper itself runs as that user, and the child then calls listen() after changing
// to it.
HelperProcess::HelperProcess(std::vector<std::string> environment, const char *binary, std::optional<uid_t> uid) {
    start(std::move(environment), binary, uid, {});
}

HelperProcess::HelperProcess(std::vector<std::string> environment, const char *binary, Mounts mounts) {
    start(std::move(environment), binary, std::nullopt, {}, mounts);
}

// beforeStart runs when the socket is listening but the helper is not forked yet, so a test can
// have connections waiting before the helper's first accept.
HelperProcess::HelperProcess(std::vector<std::string> environment, const char *binary,
                             const std::function<void(const std::string &socketPath)> &beforeStart) {
    start(std::move(environment), binary, std::nullopt, beforeStart);
}

HelperProcess::HelperProcess(std::vector<std::string> environment, const char *binary, ListenerNetwork network) {
    start(std::move(environment), binary, std::nullopt, {}, Mounts::shared, network);
}

// The order matters: the socket is bound first, then the environment and arguments are laid out,
// then beforeStart runs, and only then does the fork follow. Clients can therefore connect as soon
// as the constructor returns, even while the helper is still loading.
void HelperProcess::start(std::vector<std::string> environment, const char *binary, std::optional<uid_t> uid,
                          const std::function<void(const std::string &)> &beforeStart, Mounts mounts,
                          ListenerNetwork network) {
    socketPath_ = dir_.path() + "/helper.sock";
    // Non-blocking, as systemd's socket units make every socket they listen on; the helper's descriptor
    // shares that open file.
    const auto listening = [] { return ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0); };
    int fd = -1;
    // Only the thread changes its namespace; the test's other threads stay where they are. The
    // socket's file lies in the file system, so clients outside that namespace reach it by path as
    // usual.
    if (network == ListenerNetwork::own) {
        // A thread may move to a network namespace of its own; its socket stays there after it ends.
        std::thread([&] {
            if (::unshare(CLONE_NEWNET) == 0) fd = listening();
        }).join();
        // No helper where no network namespace can be made (pid() says so).
        if (fd < 0) return;
    } else {
        fd = listening();
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The address starts zeroed and one byte is left out of the copy, so the path always ends in a
    // null.
    std::strncpy(address.sun_path, socketPath_.c_str(), sizeof(address.sun_path) - 1);
    // The kernel names whoever called listen() as the socket's server: for another uid that is the child.
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0 ||
        ::chmod(socketPath_.c_str(), 0666) != 0 || (!uid && ::listen(fd, 512) != 0)) {
        // Nothing can be tested without the socket, so the program ends here and does not go on to
        // misleading failures.
        std::abort();
    }
    // The helper gets only the entries listed by the test and those added here, not the test
    // program's own environment. Whatever it must know has to be added before the pointers are
    // taken below.
    environment.push_back("PATH=/usr/bin:/bin");
    environment.push_back("LC_ALL=C.UTF-8");
    // A helper built with a sanitizer reads the suite's options, suppressions included, and writes its
    // reports where the end of this object reads them: on its standard error they would fail nothing.
    reportsDir_ = dir_.path() + "/sanitizer";
    // Owned by the helper's uid where it has one, because a helper running as that user could not
    // write its reports into root's private directory.
    if (::mkdir(reportsDir_.c_str(), 0700) != 0 || (uid && ::chown(reportsDir_.c_str(), *uid, *uid) != 0)) std::abort();
    for (const char *name : {"TSAN_OPTIONS", "ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
        // log_path is joined to the suite's value with a colon: a value of "a=1" becomes
        // "a=1:log_path=.../sanitizer/report". It stands last so that it wins over a log_path the
        // suite may have set.
        const char *value = std::getenv(name);
        environment.push_back(std::string(name) + "=" + (value != nullptr ? std::string(value) + ":" : std::string()) +
                              "log_path=" + reportsDir_ + "/report");
    }
    // The suite run as on a kernel without the peer's pidfd: every test variant of the helper goes without
    // it, unless the test says otherwise. The installed variant ignores the switch.
    const std::string without = "QLM_HELPER_TEST_WITHOUT_PIDFD=";
    // An entry given by the test wins whatever its value, so a test can also ask for the pidfd in
    // a suite run without it.
    const bool chosen = std::any_of(environment.begin(), environment.end(),
                                    [&](const std::string &entry) { return entry.starts_with(without); });
    if (const char *value = std::getenv("QLM_HELPER_TEST_WITHOUT_PIDFD"); value != nullptr && !chosen) {
        environment.push_back(without + value);
    }
    // The binary is passed as the script's $0, so its path is never parsed as shell text. $$ is
    // the shell's pid, which exec keeps.
    std::vector<std::string> argv = {"sh", "-c", "LISTEN_PID=$$ LISTEN_FDS=1 exec \"$0\"", binary};
    // Built before the fork: the child of a program with several threads should not allocate
    // memory before its exec.
    auto argvp = pointers(argv);
    auto envp = pointers(environment);
    if (beforeStart) beforeStart(socketPath_);
    pid_ = ::fork();
    if (pid_ == 0) {
        // The shell's pid becomes the helper's when it execs, as systemd's LISTEN_PID requires.
        ::dup2(fd, 3);
        // Changes to the copy stay in it, as under systemd's PrivateMounts=.
        if (mounts == Mounts::own && (::unshare(CLONE_NEWNS) != 0 ||
                                      ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)) {
            ::_exit(125);
        }
        // Groups are dropped before the uid, since the process may not change them afterwards, and
        // the mount namespace above needs root as well. listen() comes last so that the kernel
        // records the new uid. Codes 125 to 127 tell which step failed.
        if (uid && (::setgroups(0, nullptr) != 0 || ::setresgid(*uid, *uid, *uid) != 0 ||
                    ::setresuid(*uid, *uid, *uid) != 0 || ::listen(3, 512) != 0)) {
            ::_exit(126);
        }
        ::execve("/bin/sh", argvp.data(), envp.data());
        ::_exit(127);
    }
    ::close(fd);
    // Until the child listens, connecting is refused; the probe connection is simply closed.
    for (int attempt = 0; uid && attempt < 1000; ++attempt) {
        // Only for a helper with a uid, up to 1000 tries 10 ms apart, about ten seconds. Without a
        // uid the socket was listening before the fork.
        const int probe = connectTo(socketPath_);
        if (probe >= 0) {
            ::close(probe);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

HelperProcess::~HelperProcess() {
    // Ended and reaped before the reports are read, so nothing is still being written to them.
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    // A report fails whichever test owns this object, even if all its assertions held. The failure
    // is not fatal, as a destructor cannot return early from the test.
    if (const std::string reports = sanitizerReports(); !reports.empty()) {
        ADD_FAILURE() << "the helper's sanitizer reported:\n" << reports;
    }
}

// waitpid gives 0 only while the child runs. Once it has ended the call collects it, and later
// calls fail, so the answer stays false.
bool HelperProcess::alive() const { return pid_ > 0 && ::waitpid(pid_, nullptr, WNOHANG) == 0; }

std::string HelperProcess::sanitizerReports() const {
    std::string reports;
    std::error_code ec;
    // A sanitizer adds the process id to the log path, so there may be several files and their
    // names are not known beforehand. With the error code a missing directory simply means no
    // reports.
    for (const auto &entry : std::filesystem::directory_iterator(reportsDir_, ec)) {
        std::ifstream in(entry.path());
        std::ostringstream text;
        text << in.rdbuf();
        reports += text.str();
    }
    return reports;
}

// The caller owns the returned descriptor. -1 covers every failure, that of socket() included,
// because connect then fails on the invalid descriptor.
int connectTo(const std::string &socketPath) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socketPath.c_str(), sizeof(address.sun_path) - 1);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Sends one framed payload and reads one frame back. The descriptor stays open and remains the
// caller's, so several exchanges can follow on one connection. The payload is sent as given, which
// lets tests send malformed requests.
std::optional<HelperReply> exchangeBytes(int fd, const std::string &payload) {
    // A helper that answers "busy" and closes at once makes the write fail; its answer is still there.
    HelperFrameIO::write(fd, payload, kReplyWait);
    const core::FrameRead frame = HelperFrameIO::read(fd, core::HelperConstants::maxReplyBytes, kReplyWait);
    if (frame.status != core::FrameReadStatus::ok) return std::nullopt;
    return HelperReply::decode(frame.payload);
}

// One request on a connection of its own. Nothing is returned alike when connecting fails and when
// no usable reply comes, so callers check the optional before its error.
std::optional<HelperReply> roundTrip(const std::string &socketPath, const HelperRequest &request) {
    const int fd = connectTo(socketPath);
    if (fd < 0) return std::nullopt;
    auto reply = exchangeBytes(fd, request.encode());
    ::close(fd);
    return reply;
}

// A forked child takes on the uid and makes the exchange, since the kernel reports the connecting
// process's credentials to the helper. The reply comes back undecoded through a pipe and is
// decoded in the parent.
std::optional<HelperReply> roundTripAsUid(uid_t uid, const std::string &socketPath, const HelperRequest &request,
                                         pid_t *clientPid) {
    const std::string payload = request.encode();
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) return std::nullopt;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeFds[0]);
        // Each failing step has its own exit code; the parent treats all but 0 as no answer.
        if (!becomeUid(uid)) ::_exit(2);
        const int fd = connectTo(socketPath);
        if (fd < 0) ::_exit(3);
        // A helper that answers "busy" and closes at once makes the write fail; its answer is still there.
        HelperFrameIO::write(fd, payload, kReplyWait);
        const core::FrameRead frame = HelperFrameIO::read(fd, core::HelperConstants::maxReplyBytes, kReplyWait);
        if (frame.status != core::FrameReadStatus::ok) ::_exit(5);
        const char *data = frame.payload.data();
        std::size_t left = frame.payload.size();
        // A pipe takes only part of a large reply at a time, so the rest is written in further
        // rounds.
        while (left > 0) {
            const ssize_t n = ::write(pipeFds[1], data, left);
            if (n <= 0) ::_exit(6);
            data += n;
            left -= static_cast<std::size_t>(n);
        }
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    // Filled in whether or not the exchange succeeds; the child is reaped before this function
    // returns, so the pid then serves only for comparison.
    if (clientPid != nullptr) *clientPid = child;
    std::string bytes;
    char buffer[4096];
    // Reads until the child closes its end, which works only because the parent closed its own
    // copy above. Reading has to come before waitpid: a reply larger than the pipe would block the
    // child in its write while the parent waited for its end.
    for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof(buffer))) > 0;) bytes.append(buffer, static_cast<std::size_t>(n));
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    // The exit code tells a complete reply from bytes cut off by a child that failed midway.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return HelperReply::decode(bytes);
}

HeldConnections::HeldConnections(uid_t uid, const std::string &socketPath, int count)
    : HeldConnections(uid, socketPath, count, requestFor(core::HelperOperation::ping, 0, 0)) {}

// One child opens the connections in turn, waiting for each one's first frame before the next, and
// then keeps them all open. The constructor returns once every outcome is in, so the test starts
// with the helper's slots already taken.
HeldConnections::HeldConnections(uid_t uid, const std::string &socketPath, int count, const HelperRequest &request,
                                 int userNamespace) {
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) return;
    const std::string payload = request.encode();
    pid_ = ::fork();
    if (pid_ == 0) {
        ::close(pipeFds[0]);
        // A namespace descriptor of 0 or more makes the child enter that user namespace as the
        // uid; the default path changes the uid alone.
        if (userNamespace >= 0 ? !SubordinateIds::enter(userNamespace, uid) : !becomeUid(uid)) ::_exit(2);
        std::vector<int> fds;
        for (int i = 0; i < count; ++i) {
            const int fd = connectTo(socketPath);
            char outcome = static_cast<char>(Outcome::other);
            if (fd >= 0) {
                fds.push_back(fd);
                HelperFrameIO::write(fd, payload, kReplyWait);
                const core::FrameRead frame = HelperFrameIO::read(fd, core::HelperConstants::maxReplyBytes, kReplyWait);
                const auto reply = frame.status == core::FrameReadStatus::ok ? HelperReply::decode(frame.payload) : std::nullopt;
                // A notice that the user is being asked is tried first, as it is no reply yet. A
                // frame that is neither a notice, a busy error nor a success leaves the outcome at
                // other, as does a failed connection.
                if (frame.status == core::FrameReadStatus::ok && core::HelperAuthorizationNotice::decode(frame.payload)) {
                    outcome = static_cast<char>(Outcome::waiting);
                } else if (reply && reply->error && reply->error->code == core::HelperProtocolErrorCode::busy) {
                    outcome = static_cast<char>(Outcome::busy);
                } else if (reply && !reply->error) {
                    outcome = static_cast<char>(Outcome::served);
                }
            }
            // One byte for each connection, in order, so the parent can count outcomes without any
            // framing.
            if (::write(pipeFds[1], &outcome, 1) != 1) ::_exit(3);
        }
        ::close(pipeFds[1]);
        // The sockets live as long as this process: killing it in the destructor is what closes
        // the held connections.
        for (;;) ::pause();
    }
    ::close(pipeFds[1]);
    char outcome = 0;
    // Ends after count bytes or when the child closes its end. A child that failed early therefore
    // leaves fewer outcomes than asked for, and no wait without end.
    while (static_cast<int>(outcomes_.size()) < count && ::read(pipeFds[0], &outcome, 1) == 1) {
        outcomes_.push_back(static_cast<Outcome>(outcome));
    }
    ::close(pipeFds[0]);
}

HeldConnections::~HeldConnections() {
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
}

int HeldConnections::count(Outcome outcome) const {
    return static_cast<int>(std::count(outcomes_.begin(), outcomes_.end(), outcome));
}

// Lives in memory shared by the test and all children; atomics, since many processes add to them
// at once.
struct Crowd::Counts {
    std::atomic<uint64_t> opened{0};
    std::atomic<uint64_t> toldBusy{0};
};

Crowd::Crowd(const std::vector<uid_t> &uids, const std::string &socketPath, const std::optional<HelperRequest> &request) {
    // Mapped before the forks so that every child inherits the same pages. An ordinary object
    // would be copied by each fork and the parent would see none of the counts.
    void *shared = ::mmap(nullptr, sizeof(Counts), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (shared == MAP_FAILED) std::abort();
    counts_ = new (shared) Counts;
    Counts *const counts = counts_;
    // Without a request the children connect and send nothing, which occupies the helper with
    // silent clients.
    const std::string payload = request ? request->encode() : std::string();
    for (const uid_t uid : uids) {
        const pid_t child = ::fork();
        if (child == 0) {
            if (!becomeUid(uid)) ::_exit(2);
            // Each child connects, waits and connects again until it is killed, so the pressure on
            // the helper lasts as long as the Crowd object.
            for (;;) {
                const int fd = connectTo(socketPath);
                if (fd < 0) {
                    // The pause keeps a child from spinning while the helper's queue is full or
                    // the socket refuses.
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                    continue;
                }
                counts->opened.fetch_add(1);
                if (request) HelperFrameIO::write(fd, payload, kReplyWait);
                // Whatever the helper answers, the connection is kept until the helper closes it.
                bool busy = false;
                // Reads frame after frame until one cannot be read, normally because the helper
                // closed. A busy answer is remembered and counted once for the connection, after
                // it has ended.
                for (;;) {
                    const core::FrameRead frame = HelperFrameIO::read(fd, core::HelperConstants::maxReplyBytes, std::chrono::minutes(10));
                    if (frame.status != core::FrameReadStatus::ok) break;
                    const auto reply = HelperReply::decode(frame.payload);
                    busy = busy || (reply && reply->error && reply->error->code == core::HelperProtocolErrorCode::busy);
                }
                if (busy) counts->toldBusy.fetch_add(1);
                ::close(fd);
            }
        }
        children_.push_back(child);
    }
}

Crowd::~Crowd() {
    // All are killed before the first is waited for, so none goes on loading the helper meanwhile.
    // The shared counts are destroyed only after every child is gone.
    for (const pid_t child : children_) ::kill(child, SIGKILL);
    for (const pid_t child : children_) ::waitpid(child, nullptr, 0);
    counts_->~Counts();
    ::munmap(counts_, sizeof(Counts));
}

uint64_t Crowd::opened() const { return counts_->opened.load(); }

uint64_t Crowd::toldBusy() const { return counts_->toldBusy.load(); }

// Sends one request from a child of the given uid and returns without waiting for the answer. The
// child passes each frame on through the socket pair, so the test can look at the answer later.
PendingRequest::PendingRequest(uid_t uid, const std::string &socketPath, const HelperRequest &request) {
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return;
    const std::string payload = request.encode();
    pid_ = ::fork();
    if (pid_ == 0) {
        ::close(pair[0]);
        if (!becomeUid(uid)) ::_exit(2);
        const int fd = connectTo(socketPath);
        if (fd < 0) ::_exit(3);
        // A helper that answers "busy" and closes at once makes the write fail; its answer is still there.
        HelperFrameIO::write(fd, payload, kReplyWait);
        // A person may take minutes; the bound is for a helper that never answers.
        for (;;) {
            const core::FrameRead frame = HelperFrameIO::read(fd, core::HelperConstants::maxReplyBytes, std::chrono::minutes(10));
            // The helper closing the connection is the normal end, so the child exits with 0 and
            // its end of the pair closes with it.
            if (frame.status != core::FrameReadStatus::ok) ::_exit(0);
            if (HelperFrameIO::write(pair[1], frame.payload, kReplyWait) != 0) ::_exit(4);
        }
    }
    ::close(pair[1]);
    frames_ = pair[0];
}

PendingRequest::~PendingRequest() {
    if (frames_ >= 0) ::close(frames_);
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
}

// Takes the next frame off the pair. Where a notice comes before the reply, call this first:
// reply() would otherwise take the notice for the reply.
bool PendingRequest::waitsForAuthentication() {
    const core::FrameRead frame = HelperFrameIO::read(frames_, core::HelperConstants::maxReplyBytes, std::chrono::minutes(1));
    return frame.status == core::FrameReadStatus::ok && core::HelperAuthorizationNotice::decode(frame.payload).has_value();
}

std::optional<HelperReply> PendingRequest::reply() {
    const core::FrameRead frame = HelperFrameIO::read(frames_, core::HelperConstants::maxReplyBytes, std::chrono::minutes(1));
    if (frame.status != core::FrameReadStatus::ok) return std::nullopt;
    return HelperReply::decode(frame.payload);
}

bool PendingRequest::answered() const {
    // The child hands on each frame as it comes, and ends (closing its end) when the helper closes.
    pollfd p{frames_, POLLIN, 0};
    // Looks without waiting and takes nothing, so reply() still finds the frame. A child that
    // ended without an answer counts as answered as well, because the closed end also wakes poll.
    return ::poll(&p, 1, 0) > 0;
}

SleepingChild::SleepingChild(std::optional<uid_t> uid) {
    pid_ = ::fork();
    if (pid_ == 0) {
        if (uid && !becomeUid(*uid)) {
            ::_exit(2);
        }
        // Sleeps for 300 seconds, so a child left behind by a crashed test goes away by itself.
        char *const argv[] = {const_cast<char *>("sleep"), const_cast<char *>("300"), nullptr};
        ::execve("/bin/sleep", argv, environ);
        ::_exit(127);
    }
    // Until the exec, /proc shows the test's own command line; then the program loads (running, or waiting
    // on the disk) before it sleeps. Tests start from a child asleep, so that "still asleep" later means
    // that nothing stopped or ended it. A bound for a child that never gets there, not a pace.
    const std::string cmdline = "/proc/" + std::to_string(pid_) + "/cmdline";
    // Up to 6000 looks, 10 ms apart, about a minute.
    for (int i = 0; i < 6000; ++i) {
        std::ifstream in(cmdline);
        std::string first;
        std::getline(in, first, '\0');
        // Both are needed: the name shows that the exec has happened, and the state that the
        // program has finished loading.
        if (first == "sleep" && state() == 'S') break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

SleepingChild::~SleepingChild() {
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
}

core::ProcessIdentity identityOf(pid_t pid) {
    QlmProcessIdentity identity{};
    // A process that cannot be read gives start times of 0, which callers use as a sign that it is
    // not visible.
    if (qlm_read_process_identity(pid, &identity) != 0) return {pid, 0, 0};
    return {pid, identity.start_time_unix_ms, identity.start_time_ticks};
}

uint64_t startTimeOf(pid_t pid) { return identityOf(pid).startTimeTicks; }

uint64_t SleepingChild::startTime() const { return startTimeOf(pid_); }
core::ProcessIdentity SleepingChild::identity() const { return identityOf(pid_); }

char SleepingChild::state() const { return testing::processState(pid_); }

char SleepingChild::waitForState(char wanted) const { return testing::waitForProcessState(pid_, wanted, 500); }

// The pid is deliberately not waited for, so the process stays a zombie until reap() or the
// destructor. The returned state lets the test check that it got there.
char SleepingChild::makeZombie() {
    ::kill(pid_, SIGKILL);
    return waitForState('Z');
}

int SleepingChild::reap() {
    int status = 0;
    ::waitpid(pid_, &status, 0);
    // Once reaped, the pid may belong to another process, so the destructor must no longer signal
    // it.
    pid_ = -1;
    return status;
}

// Reads the start time anew for each request, so the answer concerns whichever process holds the
// pid now.
std::optional<core::HelperQueryCodec::Security> securityOf(const std::string &socketPath, pid_t pid) {
    const auto reply = roundTrip(socketPath, requestFor(core::HelperOperation::querySecurity, pid, startTimeOf(pid)));
    if (!reply || !reply->result) return std::nullopt;
    return core::HelperQueryCodec::decodeSecurity(*reply->result);
}

// No reply, an undecodable one and one without data all read "no answer", so a caller can compare
// plain strings.
std::string signingStatusOf(const std::optional<core::HelperQueryCodec::Security> &answer) {
    return answer && answer->data ? answer->data->signingStatus.toStdString() : "no answer";
}

bool holdsFileFacts(const std::string &signingStatus) { return signingStatus == "signed" || signingStatus == "unsigned"; }

// Asks again every 100 ms until the status satisfies settled, for at most about a minute. The last
// answer is returned even when it never settled, so the test's own assertion shows what it was.
std::optional<core::HelperQueryCodec::Security> settledSecurityOf(const std::string &socketPath, pid_t pid,
                                                                  const std::function<bool(const std::string &)> &settled) {
    const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    auto answer = securityOf(socketPath, pid);
    while (!settled(signingStatusOf(answer)) && std::chrono::steady_clock::now() < guard) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        answer = securityOf(socketPath, pid);
    }
    return answer;
}

std::vector<core::HelperLog::Entry> helperLog(const std::string &socketPath) {
    const auto reply = roundTrip(socketPath, requestFor(core::HelperOperation::fetchDiagnostics, 0, 0));
    if (!reply || !reply->result) return {};
    const auto diagnostics = core::HelperDiagnosticsCodec::decodeRemote(*reply->result);
    return diagnostics ? diagnostics->logEntries : std::vector<core::HelperLog::Entry>{};
}

// Fetches the whole log up to 300 times, 100 ms apart, and gives the first entry that fits. Lines
// from earlier in the test count too, so the predicate has to be narrow enough to leave them out.
std::optional<QString> waitForLogLine(const std::string &socketPath, const std::function<bool(const QString &)> &wanted) {
    for (int attempt = 0; attempt < 300; ++attempt) {
        for (const auto &entry : helperLog(socketPath)) {
            if (wanted(entry.message)) return entry.message;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return std::nullopt;
}

// The start time in ticks is taken as given, so a test may name a wrong one on purpose. A pid of 0
// is for operations without a target, such as ping, and skips the lookup.
HelperRequest requestFor(core::HelperOperation operation, pid_t pid, uint64_t startTime, int64_t signal) {
    HelperRequest request;
    request.operation = operation;
    request.pid = pid;
    request.startTimeTicks = startTime;
    // Only logged by the helper; the live value when there is one.
    request.startTimeUnixMs = pid > 0 ? identityOf(pid).startTimeUnixMs : 0;
    request.signal = signal;
    return request;
}

namespace {

// The "Pid:" line of a pidfd's fdinfo.
int32_t pidOfPidfd(int fd) {
    if (fd < 0) return 0;
    std::ifstream in("/proc/self/fdinfo/" + std::to_string(fd));
    for (std::string line; std::getline(in, line);) {
        // For a line holding "Pid:", a tab and 1234, the number is read from the tab on, which
        // stol skips. The match is at the line's start only, so "NSpid:" is not taken for it.
        if (line.rfind("Pid:", 0) == 0) return static_cast<int32_t>(std::stol(line.substr(4)));
    }
    return 0;
}

constexpr const char *kAuthorityInterface = "org.freedesktop.PolicyKit1.Authority";

// One entry of the subject's a{sv}, read into `call`; keys it does not know are skipped.
int readSubjectDetail(sd_bus_message *message, FakePolkit::Call &call) {
    const char *key = nullptr;
    int r = sd_bus_message_read(message, "s", &key);
    const char *contents = nullptr;
    // Looks into the variant without consuming it. The type is checked together with the name, as
    // reading a variant with the wrong type would fail the whole message.
    if (r >= 0) r = sd_bus_message_peek_type(message, nullptr, &contents);
    if (r < 0) return r;
    const std::string name = key;
    const std::string type = contents != nullptr ? contents : "";
    if (name == "pid" && type == "u") return sd_bus_message_read(message, "v", "u", &call.pid);
    if (name == "start-time" && type == "t") {
        uint64_t startTime = 0;
        r = sd_bus_message_read(message, "v", "t", &startTime);
        call.startTime = startTime;
        return r;
    }
    if (name == "uid" && type == "i") return sd_bus_message_read(message, "v", "i", &call.uid);
    if (name == "pidfd" && type == "h") {
        int fd = -1;  // the message's own, open while it lives
        // The descriptor belongs to the message and is not closed here. It is turned into a pid at
        // once, because it is gone when the message is released.
        r = sd_bus_message_read(message, "v", "h", &fd);
        call.pidfdPid = pidOfPidfd(fd);
        return r;
    }
    // The value has to be consumed even when unknown: a dictionary entry can only be left once it
    // has been read to its end.
    return sd_bus_message_skip(message, "v");
}

// The texts of a check, kept as plain strings on the bus thread.
struct CheckTexts {
    // Strings of their own, because the pointers sd-bus hands out are valid only as long as the
    // message.
    std::string subjectKind, action, cancellationId;
};

// CheckAuthorization's arguments: the subject (sa{sv}), the action, the details, the flags, the id.
int readCheck(sd_bus_message *message, FakePolkit::Call &call, CheckTexts &texts) {
    const char *kind = nullptr;
    int r = sd_bus_message_enter_container(message, SD_BUS_TYPE_STRUCT, "sa{sv}");
    if (r >= 0) r = sd_bus_message_read(message, "s", &kind);
    if (r >= 0) r = sd_bus_message_enter_container(message, SD_BUS_TYPE_ARRAY, "{sv}");
    // Entering gives 1 for each further entry and 0 at the end of the array, which ends the loop
    // with r at 0, so the steps below go on. A negative r ends it too and skips every later step.
    while (r >= 0 && (r = sd_bus_message_enter_container(message, SD_BUS_TYPE_DICT_ENTRY, "sv")) > 0) {
        r = readSubjectDetail(message, call);
        if (r >= 0) r = sd_bus_message_exit_container(message);
    }
    // Two containers are still open here: the array is left first and then the struct around it.
    if (r >= 0) r = sd_bus_message_exit_container(message);
    if (r >= 0) r = sd_bus_message_exit_container(message);
    const char *actionId = nullptr;
    const char *id = nullptr;
    if (r >= 0) r = sd_bus_message_read(message, "s", &actionId);
    if (r >= 0) r = sd_bus_message_skip(message, "a{ss}");
    if (r >= 0) r = sd_bus_message_read(message, "us", &call.flags, &id);
    if (r < 0) return r;
    texts = {kind, actionId, id};
    return 0;
}

// The bus's name of whoever sent `message`.
std::string senderOf(sd_bus_message *message) {
    const char *sender = sd_bus_message_get_sender(message);
    return sender != nullptr ? sender : "";
}

int replyResult(sd_bus_message *check, bool yes, bool challenge) {
    // The last argument is the number of entries in the details dictionary, so the reply carries
    // an empty one.
    return sd_bus_reply_method_return(check, "(bba{ss})", yes ? 1 : 0, challenge ? 1 : 0, 0u);
}

}  // namespace

// Answers CheckAuthorization from a table of actions and records every call, on its bus thread. What the
// test thread reads and sets is kept under the lock as plain strings; the messages themselves never leave
// the bus thread.
class FakePolkit::Authority {
public:
    struct RecordedCall {
        Call call;  // its texts empty: they are kept apart, made into QStrings by the thread that asks
        CheckTexts texts;
    };
    struct Waiting {
        sd_bus_message *check;  // referenced; touched on the bus thread only
        int32_t uid;
    };

    static int onMessage(sd_bus_message *message, void *authority, sd_bus_error *) {
        auto *self = static_cast<Authority *>(authority);
        if (sd_bus_message_is_method_call(message, kAuthorityInterface, "CancelCheckAuthorization") > 0) {
            return self->cancel(message);
        }
        if (sd_bus_message_is_method_call(message, kAuthorityInterface, "CheckAuthorization") > 0) {
            return self->check(message);
        }
        // 0 tells sd-bus that the message was not handled here, so it goes on looking; the two
        // methods above return a positive number to stop it.
        return 0;
    }

    int check(sd_bus_message *message) {
        RecordedCall recorded;
        if (const int r = readCheck(message, recorded.call, recorded.texts); r < 0) return r;
        const Call &call = recorded.call;
        const std::string &action = recorded.texts.action;
        Answer answer = Answer::no;
        std::chrono::milliseconds delay{0};
        {
            std::lock_guard guard(lock);
            // An answer set for this uid and action goes before the one for the action alone; with
            // neither the answer is no, so an action the test forgot is refused.
            const auto forUid = uidAnswers.find({call.uid, action});
            const auto forAll = answers.find(action);
            answer = forUid != uidAnswers.end() ? forUid->second : forAll != answers.end() ? forAll->second : Answer::no;
            delay = promptDelay;
            // Recorded before any answer goes out, so a test that has seen the helper's reply also
            // finds the call in calls().
            calls.push_back(recorded);
        }
        // Bit 1 of the flags is polkit's leave to ask the user for a password.
        const bool mayAsk = (call.flags & 1u) != 0;
        if (answer == Answer::neverOnceAsked && mayAsk) {
            std::lock_guard guard(lock);
            // The reference keeps the message past this callback; cancel() or release() answers or
            // drops it. The sender is part of the key because two callers may choose the same
            // cancellation id.
            waiting.emplace(senderOf(message) + ' ' + recorded.texts.cancellationId,
                            Waiting{sd_bus_message_ref(message), call.uid});
            return 1;
        }
        const bool yes = answer == Answer::yes || (answer == Answer::yesOnceAsked && mayAsk);
        // With yesOnceAsked, a call with flags 0 is told challenge, and the second call with flags
        // 1 gets its yes after the delay. neverOnceAsked also starts with a challenge, but its
        // second call has been put aside above.
        const bool challenge = answer == Answer::challenge ||
                               ((answer == Answer::yesOnceAsked || answer == Answer::neverOnceAsked) && !mayAsk);
        if (answer == Answer::yesOnceAsked && mayAsk) {
            // The person at the prompt takes their time; other calls are answered meanwhile. The check goes
            // back to the bus thread to be answered; once the fake is ending, it is left unanswered.
            std::lock_guard guard(lock);
            // Checked under the same lock the destructor takes to set it, so no thread is added
            // after the destructor has taken the list to join.
            if (ending) return 1;
            sd_bus_message *held = sd_bus_message_ref(message);
            // The delay runs on a thread of its own so that the bus thread stays free. The answer
            // is posted back, since a bus connection may be used from one thread only.
            prompts.emplace_back([this, held, delay] {
                std::this_thread::sleep_for(delay);
                bus->post([held](sd_bus *) {
                    replyResult(held, true, false);
                    sd_bus_message_unref(held);
                });
            });
            return 1;
        }
        replyResult(message, yes, challenge);
        return 1;
    }

    // As polkit does: the caller's own check with that id ends with the "Cancelled" error.
    int cancel(sd_bus_message *message) {
        const char *id = nullptr;
        if (const int r = sd_bus_message_read(message, "s", &id); r < 0) return r;
        sd_bus_message *check = nullptr;
        {
            std::lock_guard guard(lock);
            // Noted even when cancellations are not honoured, so a test can see that the helper
            // asked and that the authority ignored it.
            cancelled.emplace_back(id);
            const auto it = waiting.find(senderOf(message) + ' ' + id);
            if (honourCancellation && it != waiting.end()) {
                // Taken out of the map under the lock, so nobody else can answer this check as
                // well; the bus calls follow after the lock is let go.
                check = it->second.check;
                waiting.erase(it);
            }
        }
        if (check != nullptr) {
            sd_bus_reply_method_errorf(check, "org.freedesktop.PolicyKit1.Error.Cancelled",
                                       "The authorization check has been cancelled");
            sd_bus_message_unref(check);
        }
        // The cancelling call gets its own reply in every case, also when no check with that id
        // was waiting.
        sd_bus_reply_method_return(message, "");
        return 1;
    }

    // On the bus thread: the waiting checks of `uid` (of everyone, without one) answered and let go.
    int release(std::optional<int32_t> uid, bool yes) {
        std::vector<sd_bus_message *> released;
        {
            std::lock_guard guard(lock);
            for (auto it = waiting.begin(); it != waiting.end();) {
                if (uid && it->second.uid != *uid) {
                    ++it;
                    continue;
                }
                released.push_back(it->second.check);
                it = waiting.erase(it);
            }
        }
        for (sd_bus_message *check : released) {
            // Without a uid the checks are only released and get no answer, as when the fake ends.
            if (uid) replyResult(check, yes, false);
            sd_bus_message_unref(check);
        }
        return static_cast<int>(released.size());
    }

    // Set once, before anything is asked; the bus thread posts the prompts' answers to itself through it.
    helper::SdBusThread *bus = nullptr;
    // Guards the tables, the switches and the records below, which the test thread and the bus
    // thread both use.
    mutable std::mutex lock;
    std::map<std::string, Waiting> waiting;  // by sender and cancellation id
    std::vector<std::string> cancelled;
    bool honourCancellation = true;
    std::map<std::string, Answer> answers;
    // Keyed by uid and action together; check() looks here before the table above.
    std::map<std::pair<int32_t, std::string>, Answer> uidAnswers;
    std::chrono::milliseconds promptDelay{0};
    std::vector<RecordedCall> calls;
    std::vector<std::thread> prompts;
    bool ending = false;  // no prompt starts once the fake is ending
};

FakePolkit::FakePolkit(std::string busSocket) : bus_(std::move(busSocket)), authority_(std::make_unique<Authority>()) {
    if (!bus_.started()) return;
    // The connection is opened inside the bus thread's own factory, so it is used there from the
    // start. The address is copied into the lambda.
    thread_ = std::make_unique<helper::SdBusThread>("fake polkit", [address = bus_.address()]() -> sd_bus * {
        sd_bus *bus = nullptr;
        if (sd_bus_new(&bus) < 0) return nullptr;
        if (sd_bus_set_address(bus, address.c_str()) < 0 || sd_bus_set_bus_client(bus, 1) < 0 ||
            sd_bus_negotiate_fds(bus, 1) < 0 || sd_bus_start(bus) < 0) {
            // sd_bus_unref returns null, so a half-opened connection is freed and reported as
            // failed in one step.
            return sd_bus_unref(bus);
        }
        return bus;
    });
    if (!thread_->valid()) return;
    // Set before the object is registered, so no check can arrive while the pointer is still null.
    authority_->bus = thread_.get();
    std::promise<bool> served;
    std::future<bool> done = served.get_future();
    thread_->post([authority = authority_.get(), &served](sd_bus *bus) {
        // The object is added before the name is requested: a caller that finds the name on the
        // bus also finds the object behind it.
        served.set_value(bus != nullptr &&
                         sd_bus_add_object(bus, nullptr, "/org/freedesktop/PolicyKit1/Authority", &Authority::onMessage,
                                           authority) >= 0 &&
                         sd_bus_request_name(bus, "org.freedesktop.PolicyKit1", 0) >= 0);
    });
    // Waits for the posted work, so once the constructor returns a helper can be started and will
    // find the authority.
    ready_ = done.get();
}

FakePolkit::~FakePolkit() {
    std::vector<std::thread> prompts;
    {
        std::lock_guard guard(authority_->lock);
        authority_->ending = true;
        // Swapped out under the lock and joined without it, so a delayed answer still pending does
        // not keep the bus thread from its lock.
        prompts.swap(authority_->prompts);
    }
    // Joined while the bus thread still lives, because each prompt posts its answer to it.
    for (std::thread &prompt : prompts) prompt.join();
    if (thread_) {
        // The checks still waiting are let go on the bus thread, which ends after it.
        thread_->post([authority = authority_.get()](sd_bus *) { authority->release(std::nullopt, false); });
        thread_.reset();
    }
}

void FakePolkit::answer(const QString &action, Answer answer) {
    std::lock_guard guard(authority_->lock);
    authority_->answers[action.toStdString()] = answer;
}

void FakePolkit::answerUid(int32_t uid, const QString &action, Answer answer) {
    std::lock_guard guard(authority_->lock);
    authority_->uidAnswers[{uid, action.toStdString()}] = answer;
}

// Read when a check arrives, so a prompt already under way keeps its earlier delay.
void FakePolkit::setPromptDelay(std::chrono::milliseconds delay) {
    std::lock_guard guard(authority_->lock);
    authority_->promptDelay = delay;
}

// Up to 1000 looks, 20 ms apart, so about 20 seconds, and one last look after the final pause. The
// condition runs many times and must bear being repeated.
bool eventually(const std::function<bool()> &done) {
    for (int attempt = 0; attempt < 1000; ++attempt) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return done();
}

// Copies the records under the lock and makes the QStrings afterwards on the calling thread, so no
// shared string data passes between the threads.
std::vector<FakePolkit::Call> FakePolkit::calls() const {
    std::vector<Authority::RecordedCall> recorded;
    {
        std::lock_guard guard(authority_->lock);
        recorded = authority_->calls;
    }
    std::vector<Call> calls;
    for (const Authority::RecordedCall &one : recorded) {
        Call call = one.call;
        call.subjectKind = QString::fromStdString(one.texts.subjectKind);
        call.action = QString::fromStdString(one.texts.action);
        call.cancellationId = QString::fromStdString(one.texts.cancellationId);
        calls.push_back(call);
    }
    return calls;
}

void FakePolkit::setHonourCancellation(bool honour) {
    std::lock_guard guard(authority_->lock);
    authority_->honourCancellation = honour;
}

// Counts only the checks put aside after leave to ask the user; delayed yes answers are not among
// them.
int FakePolkit::waitingChecks() const {
    std::lock_guard guard(authority_->lock);
    return static_cast<int>(authority_->waiting.size());
}

// Runs release() on the bus thread and waits for its count. Calling it from the bus thread itself
// would wait for work that can never start.
int FakePolkit::answerWaiting(int32_t uid, bool yes) {
    if (!thread_) return 0;
    std::promise<int> answered;
    std::future<int> count = answered.get_future();
    thread_->post([authority = authority_.get(), uid, yes, &answered](sd_bus *) {
        answered.set_value(authority->release(uid, yes));
    });
    return count.get();
}

std::vector<QString> FakePolkit::cancellations() const {
    std::vector<std::string> cancelled;
    {
        std::lock_guard guard(authority_->lock);
        cancelled = authority_->cancelled;
    }
    std::vector<QString> ids;
    for (const std::string &id : cancelled) ids.push_back(QString::fromStdString(id));
    return ids;
}

}  // namespace quillmoor::helpertest
