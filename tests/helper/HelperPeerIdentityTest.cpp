// Whom the real helper takes a connection's client to be: the process that connected, never one that took
// its pid after it ended. Connections are made before the helper starts, so that it accepts each only after
// its client's fate: with the peer's pidfd from the socket, and without it (as before Linux 6.5, with and
// without pidfd_open), a connection whose connecting process has ended is turned away at accept, whether its
// pid is free or another process has it now, and polkit is never asked about that pid; a client that lives
// is served. Without the pidfd, a live connecting process that does not hold its connection any more
// cannot be told from one that took an ended client's pid: it is told it could not be identified, not
// that it ended. A client in a network namespace of its own is served as any other.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <memory>
#include <optional>
#include <sys/prctl.h>
#include <vector>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include "BecomeUid.h"
#include "Helper/HelperConstants.h"
#include "Helper/HelperFrameIO.h"
#include "HelperPeer.h"
#include "HelperTestSupport.h"
#include "TestPaths.h"

namespace quillmoor::helpertest {
namespace {

using core::HelperFrameIO;
using testing::becomeUid;
using core::HelperOperation;
using core::HelperProtocolErrorCode;

constexpr uid_t kClientUid = 68610;

enum class Fate { lives, livesWithoutIt, ends, endsAndItsPidIsTaken };

const char *nameOf(Fate fate) {
    switch (fate) {
    case Fate::lives: return "lives";
    case Fate::livesWithoutIt: return "lives, its copy of the connection closed";
    case Fate::ends: return "ends";
    case Fate::endsAndItsPidIsTaken: return "ends, its pid taken";
    }
    return "?";
}

const QString kEndedMessage = QStringLiteral("the connecting process has ended");
const QString kUnidentifiedMessage = QStringLiteral("the connecting process could not be identified");

// The kernel's clone3 arguments up to set_tid (its first extension), which picks the new process's pid.
struct CloneArguments {
    uint64_t flags, pidfd, childTid, parentTid, exitSignal, stack, stackSize, tls, setTid, setTidSize;
};

// A connection made by a child running as `uid`, which sends `request` (or nothing) and then lives or ends
// as its fate says; this process keeps its own copy of the socket, as a parent keeps one its child connected, and
// reads the answer from it. A pid taken again goes to a process of root's that holds nothing of the
// connection.
class QueuedConnection {
public:
    QueuedConnection(const std::string &socketPath, uid_t uid, const std::optional<core::HelperRequest> &request,
                     Fate fate) {
        for (int attempt = 0; attempt < 20; ++attempt) {
            if (connect(socketPath, uid, request, fate)) return;
            release();
            if (!error_.empty()) return;
        }
        error_ = "the ended client's pid was taken by someone else every time";
    }
    ~QueuedConnection() { release(); }
    QueuedConnection(const QueuedConnection &) = delete;
    QueuedConnection &operator=(const QueuedConnection &) = delete;

    // Empty once the connection waits as its fate says; else why it could not be made so.
    const std::string &error() const { return error_; }
    // Why this kernel, or this test's rights, give no process a chosen pid; empty where they do.
    const std::string &noChosenPid() const { return noChosenPid_; }
    int fd() const { return fd_; }
    // The pid the client had; it may be another process's now.
    pid_t pidItHad() const { return client_ > 0 ? client_ : -client_; }

private:
    // False to try again (the pid was taken before this test could take it).
    bool connect(const std::string &socketPath, uid_t uid, const std::optional<core::HelperRequest> &request, Fate fate) {
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int ready[2];
        if (fd_ < 0 || ::pipe2(ready, O_CLOEXEC) != 0) {
            error_ = "no socket";
            return true;
        }
        const std::string payload = request ? HelperFrameIO::encode(request->encode()) : std::string();
        client_ = ::fork();
        if (client_ == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            std::strncpy(address.sun_path, socketPath.c_str(), sizeof(address.sun_path) - 1);
            const char connected =
                becomeUid(uid) &&
                        ::connect(fd_, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 &&
                        ::write(fd_, payload.data(), payload.size()) == static_cast<ssize_t>(payload.size())
                    ? 'c'
                    : 'x';
            (void)!::write(ready[1], &connected, 1);
            if (fate == Fate::livesWithoutIt) ::close(fd_);
            if (fate != Fate::lives && fate != Fate::livesWithoutIt) ::_exit(0);
            for (;;) ::pause();
        }
        ::close(ready[1]);
        char connected = 0;
        const bool told = ::read(ready[0], &connected, 1) == 1;
        ::close(ready[0]);
        if (!told || connected != 'c') {
            error_ = "the client could not connect";
            return true;
        }
        if (fate == Fate::lives || fate == Fate::livesWithoutIt) return true;
        ::waitpid(client_, nullptr, 0);
        if (fate == Fate::ends) {
            client_ = -client_;  // reaped: only its number is kept
            return true;
        }
        return takePid();
    }

    bool takePid() {
        pid_t wanted = client_;
        client_ = -client_;
        CloneArguments arguments{};
        arguments.exitSignal = SIGCHLD;
        arguments.setTid = reinterpret_cast<uint64_t>(&wanted);
        arguments.setTidSize = 1;
        int ready[2];
        if (::pipe2(ready, O_CLOEXEC) != 0) {
            error_ = "no pipe";
            return true;
        }
        const long pid = ::syscall(SYS_clone3, &arguments, sizeof arguments);
        if (pid == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            // It must hold nothing of the connection: it merely has the pid now.
            ::close(fd_);
            (void)!::write(ready[1], "s", 1);
            for (;;) ::pause();
        }
        const int cloneError = errno;
        ::close(ready[1]);
        if (pid < 0) {
            ::close(ready[0]);
            if (cloneError == EEXIST) return false;
            noChosenPid_ = std::string("no process can be started with a chosen pid here: ") + std::strerror(cloneError);
            return true;
        }
        successor_ = static_cast<pid_t>(pid);
        char byte = 0;
        const bool started = ::read(ready[0], &byte, 1) == 1;
        ::close(ready[0]);
        if (!started) error_ = "the process with the ended client's pid did not start";
        return true;
    }

    void release() {
        for (pid_t *child : {&client_, &successor_}) {
            if (*child > 0) {
                ::kill(*child, SIGKILL);
                ::waitpid(*child, nullptr, 0);
            }
        }
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
        client_ = successor_ = -1;
    }

    int fd_ = -1;
    pid_t client_ = -1;  // negative once reaped
    pid_t successor_ = -1;
    std::string error_;
    std::string noChosenPid_;
};

TEST(HelperPeerIdentity, AClientThatEndedBeforeItsConnectionWasAcceptedIsTurnedAwayWhoeverHasItsPidNow) {
    if (::geteuid() != 0) GTEST_SKIP() << "clients of other uids, and a chosen pid, need root";
    FakePolkit polkit;
    if (!polkit.ready()) GTEST_SKIP() << "no private bus for a stand-in polkit";
    polkit.answer(QString::fromLatin1(core::HelperConstants::inspectAction), FakePolkit::Answer::yes);
    SleepingChild target;
    const core::HelperRequest request = requestFor(HelperOperation::queryFiles, target.pid(), target.startTime());

    struct Case {
        const char *kernel;
        const char *without;  // what the helper goes without (QLM_HELPER_TEST_WITHOUT_PIDFD)
    };
    const Case kernels[] = {
        {"the peer's pidfd from the socket", ""},
        {"no pidfd from the socket, pidfd_open", "socket"},
        {"no pidfd at all", "all"},
    };
    std::string skipped;
    for (const Case &c : kernels) {
        for (const Fate fate : {Fate::lives, Fate::ends, Fate::endsAndItsPidIsTaken}) {
            SCOPED_TRACE(std::string(c.kernel) + ", client " + nameOf(fate));
            const std::size_t earlierCalls = polkit.calls().size();
            std::unique_ptr<QueuedConnection> queued;
            HelperProcess helper({"DBUS_SYSTEM_BUS_ADDRESS=" + polkit.address(),
                                  std::string("QLM_HELPER_TEST_WITHOUT_PIDFD=") + c.without},
                                 testing::helperTestbuildBinary(), [&](const std::string &socketPath) {
                                     queued = std::make_unique<QueuedConnection>(socketPath, kClientUid, request, fate);
                                 });
            ASSERT_TRUE(queued->error().empty()) << queued->error();
            if (!queued->noChosenPid().empty()) {
                skipped = queued->noChosenPid();
                continue;
            }
            const core::FrameRead frame =
                HelperFrameIO::read(queued->fd(), core::HelperConstants::maxReplyBytes, std::chrono::seconds(30));
            ASSERT_EQ(frame.status, core::FrameReadStatus::ok);
            const auto reply = core::HelperReply::decode(frame.payload);
            ASSERT_TRUE(reply.has_value());
            const auto calls = polkit.calls();
            const bool askedAboutThePid = std::any_of(calls.begin() + static_cast<std::ptrdiff_t>(earlierCalls), calls.end(),
                                                      [&](const FakePolkit::Call &call) {
                return call.pid == static_cast<uint32_t>(queued->pidItHad());
            });
            if (fate == Fate::lives) {
                EXPECT_FALSE(reply->error) << reply->error->message.toStdString();
                EXPECT_TRUE(askedAboutThePid);
            } else {
                ASSERT_TRUE(reply->error);
                EXPECT_EQ(reply->error->code, HelperProtocolErrorCode::notAuthorized);
                EXPECT_FALSE(askedAboutThePid);
                // Without the pidfd, a process that took the pid cannot be told from a connecting process
                // that handed its connection on.
                const bool told = fate == Fate::ends || (*c.without == '\0' && helper::PeerReading{}.peersCarryPidfd());
                EXPECT_EQ(reply->error->message.toStdString(), (told ? kEndedMessage : kUnidentifiedMessage).toStdString());
            }
            EXPECT_TRUE(helper.alive());
        }
    }
    if (!skipped.empty()) GTEST_SKIP() << "the cases of a pid taken again: " << skipped;
}

// A connecting process that lives on without its connection (it handed it on and closed its own copy) is
// the client where the socket names it by pidfd; without that pidfd nothing shows it is, and it is told it
// could not be identified. One that ended is told so either way.
TEST(HelperPeerIdentity, ALiveClientThatCannotBeShownToHoldItsConnectionIsToldSoNotThatItEnded) {
    if (::geteuid() != 0) GTEST_SKIP() << "clients of other uids need root";
    const core::HelperRequest ping = requestFor(HelperOperation::ping, 0, 0);
    struct Case {
        const char *without;
        Fate fate;
        std::optional<QString> refusal;  // nothing: served
    };
    // Where the kernel has no pidfd to give, the helper goes without it whatever the switch says.
    const std::optional<QString> withPidfd =
        helper::PeerReading{}.peersCarryPidfd() ? std::nullopt : std::optional<QString>(kUnidentifiedMessage);
    const Case cases[] = {
        {"", Fate::livesWithoutIt, withPidfd},
        {"", Fate::ends, kEndedMessage},
        {"socket", Fate::livesWithoutIt, kUnidentifiedMessage},
        {"socket", Fate::ends, kEndedMessage},
        {"all", Fate::livesWithoutIt, kUnidentifiedMessage},
        {"all", Fate::ends, kEndedMessage},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string("without the pidfd: '") + c.without + "', client " + nameOf(c.fate));
        std::unique_ptr<QueuedConnection> queued;
        HelperProcess helper({std::string("QLM_HELPER_TEST_WITHOUT_PIDFD=") + c.without}, testing::helperTestbuildBinary(),
                             [&](const std::string &socketPath) {
                                 queued = std::make_unique<QueuedConnection>(socketPath, kClientUid, ping, c.fate);
                             });
        ASSERT_TRUE(queued->error().empty()) << queued->error();
        const core::FrameRead frame =
            HelperFrameIO::read(queued->fd(), core::HelperConstants::maxReplyBytes, std::chrono::seconds(30));
        ASSERT_EQ(frame.status, core::FrameReadStatus::ok);
        const auto reply = core::HelperReply::decode(frame.payload);
        ASSERT_TRUE(reply.has_value());
        if (!c.refusal) {
            EXPECT_FALSE(reply->error) << reply->error->message.toStdString();
            continue;
        }
        ASSERT_TRUE(reply->error);
        EXPECT_EQ(reply->error->code, HelperProtocolErrorCode::notAuthorized);
        EXPECT_EQ(reply->error->message.toStdString(), c.refusal->toStdString());
        EXPECT_TRUE(waitForLogLine(helper.socketPath(), [&](const QString &line) {
            return line.startsWith(QStringLiteral("refused connection uid=%1 pid=%2: ").arg(kClientUid).arg(queued->pidItHad())) &&
                   line.endsWith(*c.refusal);
        }));
    }
}

// A ping from a child of the test, placed as `place` says, running as `uid`; its reply, or why there is none.
enum class Place { ownNetwork, ownUserAndNetwork };

struct PlacedPing {
    std::optional<core::HelperReply> reply;
    std::string unavailable;  // the namespaces could not be made here
};

PlacedPing pingFrom(Place place, uid_t uid, const std::string &socketPath) {
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) return {std::nullopt, "no pipe"};
    const std::string payload = requestFor(HelperOperation::ping, 0, 0).encode();
    const pid_t child = ::fork();
    if (child == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // As root makes a sandbox without network for a user, or as the user does with `unshare -rn`.
        const bool placed = place == Place::ownNetwork
                                ? ::unshare(CLONE_NEWNET) == 0 && becomeUid(uid)
                                : becomeUid(uid) && ::unshare(CLONE_NEWUSER | CLONE_NEWNET) == 0;
        if (!placed) {
            const std::string why = std::string("u") + std::strerror(errno);
            (void)!::write(report[1], why.data(), why.size());
            ::_exit(1);
        }
        const int fd = connectTo(socketPath);
        const core::FrameRead frame =
            fd >= 0 && HelperFrameIO::write(fd, payload, std::chrono::seconds(10)) == 0
                ? HelperFrameIO::read(fd, core::HelperConstants::maxReplyBytes, std::chrono::seconds(30))
                : core::FrameRead{};
        const std::string out = frame.status == core::FrameReadStatus::ok ? "r" + frame.payload : std::string("x");
        (void)!::write(report[1], out.data(), out.size());
        ::_exit(0);
    }
    ::close(report[1]);
    std::string got;
    char buffer[4096];
    for (ssize_t n; (n = ::read(report[0], buffer, sizeof buffer)) > 0;) got.append(buffer, static_cast<std::size_t>(n));
    ::close(report[0]);
    ::waitpid(child, nullptr, 0);
    if (got.starts_with('u')) return {std::nullopt, got.substr(1)};
    if (!got.starts_with('r')) return {};
    return {core::HelperReply::decode(std::string_view(got).substr(1)), {}};
}

// The server end of a connection lies in its client's network namespace, where the helper cannot look: the
// listener's queue names the client's end instead.
TEST(HelperPeerIdentity, AClientInANetworkNamespaceOfItsOwnIsServed) {
    if (::geteuid() != 0) GTEST_SKIP() << "clients of other uids, and network namespaces, need root";
    std::string skipped;
    for (const char *without : {"", "socket", "all"}) {
        HelperProcess helper({std::string("QLM_HELPER_TEST_WITHOUT_PIDFD=") + without}, testing::helperTestbuildBinary());
        for (const Place place : {Place::ownNetwork, Place::ownUserAndNetwork}) {
            SCOPED_TRACE(std::string("without the pidfd: '") + without + "', " +
                         (place == Place::ownNetwork ? "in a network namespace root made" : "in its own user and network namespaces"));
            const PlacedPing ping = pingFrom(place, kClientUid, helper.socketPath());
            if (!ping.unavailable.empty()) {
                skipped = ping.unavailable;
                continue;
            }
            ASSERT_TRUE(ping.reply.has_value());
            EXPECT_FALSE(ping.reply->error) << ping.reply->error->message.toStdString();
        }
    }
    if (!skipped.empty()) GTEST_SKIP() << "some namespaces could not be made here: " << skipped;
}

// Connections whose clients ended before saying anything hold no slot, not even in the bucket of peers
// that cannot be told apart: each is answered at once, before anything is read from it, and the user whose
// clients they were still has every connection of their share.
TEST(HelperPeerIdentity, ConnectionsOfEndedClientsAreTurnedAwayBeforeTheyAreReadAndHoldNoSlot) {
    if (::geteuid() != 0) GTEST_SKIP() << "clients of other uids need root";
    constexpr int kEnded = core::HelperConstants::maxConnectionsPerUser + 2;
    std::vector<std::unique_ptr<QueuedConnection>> queued;
    HelperProcess helper({}, testing::helperTestbuildBinary(), [&](const std::string &socketPath) {
        for (int i = 0; i < kEnded; ++i) {
            queued.push_back(std::make_unique<QueuedConnection>(socketPath, kClientUid, std::nullopt, Fate::ends));
        }
    });
    for (const auto &connection : queued) {
        ASSERT_TRUE(connection->error().empty()) << connection->error();
        // A connection let in would wait for its request until the read time-out, and then say so.
        const core::FrameRead frame =
            HelperFrameIO::read(connection->fd(), core::HelperConstants::maxReplyBytes, std::chrono::seconds(30));
        ASSERT_EQ(frame.status, core::FrameReadStatus::ok);
        const auto reply = core::HelperReply::decode(frame.payload);
        ASSERT_TRUE(reply && reply->error);
        EXPECT_EQ(reply->error->code, HelperProtocolErrorCode::notAuthorized);
    }
    HeldConnections live(kClientUid, helper.socketPath(), core::HelperConstants::maxConnectionsPerUser);
    EXPECT_EQ(live.count(HeldConnections::Outcome::served), core::HelperConstants::maxConnectionsPerUser);
}

}  // namespace
}  // namespace quillmoor::helpertest
