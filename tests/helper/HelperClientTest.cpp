// The application's helper client against the real helper binary on a socket the test made, a helper
// that accepts and never answers, no helper at all, and a scripted service manager.
#include "Helper/HelperClient.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <atomic>
#include <future>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <sys/wait.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

#include "BoundOverProgram.h"
#include "Control/ProcessControlCodec.h"
#include "Helper/HelperExchange.h"
#include "Helper/HelperFrameIO.h"
#include "Helper/HelperLifecycleStatus.h"
#include "Helper/HelperConstants.h"
#include "HelperPeer.h"
#include "HelperTestSupport.h"
#include "Inspection/EngineInspectorQuerier.h"
#include "Localization/CoreL10n.h"
#include "LogCapture.h"
#include "TestPaths.h"

namespace quillmoor::helpertest {
namespace {

using core::CapabilityState;
using core::HelperClient;
using core::HelperClientConfiguration;
using core::HelperUnitStatus;
using core::ProcessControlOutcome;
using core::ProcessControlSignalKind;
using core::ProcessIdentity;
using namespace std::chrono_literals;

// Drives HelperClient through its blocking calls (ping, queries, signals) and its callback
// operations (refresh, install, uninstall, report), and compares answers, published state and log
// lines. The socket path given to configurationFor decides which helper the client meets, and
// ScriptedUnits stands in for the service manager. Callback operations need a running event loop,
// so refresh() and run() start one and then sit in waitUntil() until it has reported. Expected
// texts are looked up here in the C locale, the one configurationFor gives the client, so both
// sides name the same string.
QString text(const char *key) { return core::CoreL10n::string(QString::fromLatin1(key), QLocale::c()); }

// The service manager as a script: what status() reads, what the changes answer, and a count of calls.
class ScriptedUnits final : public core::HelperUnitControl {
public:
    // Guards the script, which is used from more than one thread: while one status() call is held,
    // the test changes the answer and lets a second call through.
    std::mutex lock;
    // Begins as a unit that is present but not registered, so a test that needs another starting
    // point calls set() first.
    HelperUnitStatus current = HelperUnitStatus::loaded(QStringLiteral("disabled"), QStringLiteral("inactive"));
    std::optional<QString> refusal;  // what enabling or disabling answers, when it refuses
    // Calls are counted on entry, so a held status() and a refused change count as well.
    int statusReads = 0, enables = 0, disables = 0, kicks = 0;
    // When set, status() waits until `open` before it answers (once).
    bool holdNextStatus = false;
    // Stays true once set. A release() that comes before the held call has begun to wait is
    // therefore not lost, because the wait checks this flag first.
    bool open = false;
    std::condition_variable opened;

    // Answers from the script, or holds one call back. The hold is cleared before waiting, so a
    // second call made meanwhile passes straight through; the wait gives up the lock, which lets
    // that call and set() proceed.
    HelperUnitStatus status() override {
        std::unique_lock guard(lock);
        ++statusReads;
        if (holdNextStatus) {
            holdNextStatus = false;
            // Copied before the wait: the held call must return what was true when it began, even
            // if set() has changed the script since. AnOlderStatusArrivingLateIsDropped depends on
            // this stale answer.
            const HelperUnitStatus answer = current;
            opened.wait(guard, [this] { return open; });
            return answer;
        }
        return current;
    }
    // A refusal comes back as text and leaves the status as it was; an empty optional means
    // success, and the next status() then reads enabled and active.
    std::optional<QString> enableAndStart() override {
        std::lock_guard guard(lock);
        ++enables;
        if (refusal) return refusal;
        current = HelperUnitStatus::loaded(QStringLiteral("enabled"), QStringLiteral("active"));
        return std::nullopt;
    }
    // The counterpart of enableAndStart(), with the same refusal: refused, the unit keeps its
    // state; accepted, it reads disabled and inactive.
    std::optional<QString> stopAndDisable() override {
        std::lock_guard guard(lock);
        ++disables;
        if (refusal) return refusal;
        current = HelperUnitStatus::loaded(QStringLiteral("disabled"), QStringLiteral("inactive"));
        return std::nullopt;
    }
    // Leaves the status alone, so a kick-start cannot make a silent helper look as if it had come
    // up.
    void kickStart() override {
        std::lock_guard guard(lock);
        ++kicks;
    }
    void set(HelperUnitStatus status) {
        std::lock_guard guard(lock);
        current = std::move(status);
    }
    void release() {
        {
            std::lock_guard guard(lock);
            open = true;
        }
        // Notified after the lock is let go, so the woken thread can take it at once.
        opened.notify_all();
    }
};

// Runs the event loop until `done` is set; false after `limit` (twenty seconds) without it.
bool waitUntil(const std::function<bool()> &done, std::chrono::milliseconds limit = 20s) {
    // A loop of its own on the calling thread, so that callbacks and signals queued for this
    // thread are delivered while the test waits.
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done()) loop.quit();
    });
    // The condition is polled every 5 ms, so it may be called many times and must be harmless to
    // repeat.
    poll.start(5);
    // The loop is the timer's context object: if the wait ends early, the pending shot goes away
    // with the loop.
    QTimer::singleShot(limit, &loop, &QEventLoop::quit);
    // A condition that already holds must not enter the loop, where it would cost at least one
    // polling interval.
    if (!done()) loop.exec();
    // Asked once more, so a condition that came true just as the limit ran out still counts.
    return done();
}

// A real helper's first answer waits out its start-up, which takes seconds in a sanitizer build on a busy
// machine; a bound, not a pace: a helper that answers ends the wait at once.
constexpr std::chrono::milliseconds kRealHelperPing = 15s;

// Without units the client has no service manager at all, which is a different case from units
// that report a missing or unreadable service. A test that starts a real helper passes the longer
// kRealHelperPing, since the default of two seconds may not cover its start-up.
HelperClientConfiguration configurationFor(std::string socketPath, std::shared_ptr<core::HelperUnitControl> units = {},
                                           std::chrono::milliseconds pingTimeout = 2s) {
    HelperClientConfiguration configuration;
    configuration.socketPath = std::move(socketPath);
    configuration.units = std::move(units);
    // Any file that exists stands for the installed helper program.
    configuration.toolPath = QCoreApplication::applicationFilePath();
    configuration.locale = QLocale::c();
    configuration.pingTimeout = pingTimeout;
    // The test's own listeners and helpers run as the test's user.
    configuration.trustedServerUids = {0, static_cast<uint32_t>(::getuid())};
    return configuration;
}

// Turns the callback into a blocking step. The assertion leaves this function alone: after a
// time-out the failure is recorded, and the calling test goes on.
void refresh(HelperClient &client) {
    bool done = false;
    client.refreshStatus([&] { done = true; });
    ASSERT_TRUE(waitUntil([&] { return done; }));
}

// Takes a pointer to the member, so install, reinstall and uninstall share one way of waiting. If
// no callback comes within the twenty seconds the result is empty, which equals neither true nor
// false in the callers' comparisons.
std::optional<bool> run(HelperClient &client, void (HelperClient::*operation)(std::function<void(bool)>)) {
    std::optional<bool> outcome;
    (client.*operation)([&](bool ok) { outcome = ok; });
    waitUntil([&] { return outcome.has_value(); });
    return outcome;
}

// A listener that accepts connections and reads their requests, but answers only once told to.
class SilentHelper {
public:
    // Binds and listens before the thread starts, so a client can connect as soon as the
    // constructor returns: the kernel queues the connection until serve() accepts it.
    SilentHelper() {
        path_ = dir_.path() + "/silent.sock";
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // Copies at most one byte less than the field holds; the address was zeroed, so the path
        // stays terminated.
        std::strncpy(address.sun_path, path_.c_str(), sizeof(address.sun_path) - 1);
        // A fatal test assertion cannot be used in a constructor, and without the listener the
        // test would have no meaning, so the program ends here.
        if (::bind(fd_, reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0 || ::listen(fd_, 16) != 0) std::abort();
        thread_ = std::thread([this] { serve(); });
    }
    // The order matters. On Linux the shutdown wakes a thread blocked in accept4, which then
    // returns an error and ends serve(); joining before the close makes sure that the thread no
    // longer uses the descriptor when its number becomes free.
    ~SilentHelper() {
        stop_ = true;
        ::shutdown(fd_, SHUT_RDWR);
        thread_.join();
        ::close(fd_);
        // Safe from a race only after the join, because serve() adds to this list without a lock.
        for (int fd : held_) ::close(fd);
    }
    const std::string &path() const { return path_; }
    // Affects requests read from now on. Connections already put aside stay open and unanswered.
    void startAnswering() { answer_ = true; }
    // Counts connections and not requests, which lets a test tell a call refused inside the client
    // from one that went out.
    int accepted() const { return accepted_; }

private:
    // Takes one connection after another, and reads the request before deciding what to do with
    // it. When answering, it sends a ping's result whatever was asked: a valid reply for ping(),
    // and one that a query or a signal cannot decode.
    void serve() {
        while (!stop_) {
            const int client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) return;
            ++accepted_;
            // The bounds of 65536 bytes and five seconds keep a client that connects and sends
            // nothing from holding up the thread, and so the destructor's join, for good.
            const core::FrameRead request = core::HelperFrameIO::read(client, 65536, 5s);
            if (answer_ && request.status == core::FrameReadStatus::ok) {
                core::HelperFrameIO::write(client, core::HelperReply::ofResult(core::helperPingResult()).encode(), 5s);
                ::close(client);
            } else {
                // Keeping the descriptor open is what makes the helper silent: a closed connection
                // would tell the client at once that no answer is coming.
                held_.push_back(client);  // open and silent
            }
        }
    }

    OpenTempDir dir_;
    std::string path_;
    int fd_ = -1;
    std::thread thread_;
    // Written by the test's thread and read by serve(), hence atomic.
    std::atomic<bool> stop_{false}, answer_{false};
    std::atomic<int> accepted_{0};
    // Belongs to serve()'s thread until the destructor has joined it.
    std::vector<int> held_;
};

TEST(HelperClient, PingsQueriesAndSignalsTheRealHelper) {
    HelperProcess helper;
    HelperClient client(configurationFor(helper.socketPath(), {}, kRealHelperPing));
    const HelperClient::PingResult ping = client.ping();
    EXPECT_TRUE(ping.reachable);
    EXPECT_EQ(ping.version, QString::fromLatin1(core::HelperConstants::toolVersion));

    SleepingChild child;
    // Holds the pid together with its start time, and all the calls below use it. The check with
    // one tick added changes nothing but the start time, so the refusal can come from that alone.
    const ProcessIdentity identity = child.identity();
    const auto arguments = client.queryArguments(identity, 5s);
    EXPECT_EQ(arguments.state, CapabilityState::available());
    ASSERT_TRUE(arguments.data);
    EXPECT_TRUE(arguments.data->contains(QStringLiteral("300"))) << arguments.data->toStdString();
    const auto threads = client.queryThreads(identity, 5s);
    ASSERT_TRUE(threads.data);
    ASSERT_EQ(threads.data->threads.size(), 1u);
    EXPECT_EQ(threads.data->threads[0].threadID, static_cast<uint64_t>(child.pid()));
    // The pid with another start time is another process: the helper answers for nobody.
    EXPECT_EQ(client.queryFiles({child.pid(), identity.startTimeUnixMs, identity.startTimeTicks + 1}, 5s).state, CapabilityState::terminated());

    EXPECT_EQ(client.sendProcessSignal(identity, ProcessControlSignalKind::suspend, 5s), ProcessControlOutcome::success());
    EXPECT_EQ(child.waitForState('T'), 'T');
    // Resumed before it is terminated, as a stopped child would leave SIGTERM pending and reap()
    // would have nothing to collect.
    EXPECT_EQ(client.sendProcessSignal(identity, ProcessControlSignalKind::resume, 5s), ProcessControlOutcome::success());
    EXPECT_EQ(child.waitForState('S'), 'S');
    EXPECT_EQ(client.sendProcessSignal(identity, ProcessControlSignalKind::terminate, 5s), ProcessControlOutcome::success());
    const int status = child.reap();
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
    // Sent after the child was reaped: until then the ended process would still have had an entry
    // under its pid.
    EXPECT_EQ(client.sendProcessSignal(identity, ProcessControlSignalKind::resume, 5s),
              ProcessControlOutcome::processNotFound());

    const auto diagnostics = client.fetchRemoteDiagnostics();
    ASSERT_TRUE(diagnostics);
    EXPECT_EQ(diagnostics->toolVersion, QString::fromLatin1(core::HelperConstants::toolVersion));
    EXPECT_FALSE(diagnostics->logEntries.empty());
}

TEST(HelperClient, SpeaksOnlyToAHelperServedByRootOrAUserItTrusts) {
    if (::geteuid() != 0) GTEST_SKIP() << "a helper of another user needs root to start";
    constexpr uid_t kNobody = 65534;
    // The real helper, listening as another user, as anyone could on a socket in a shared folder.
    HelperProcess helper({}, quillmoor::testing::helperBinary(), kNobody);
    SleepingChild child;
    HelperClientConfiguration rootOnly = configurationFor(helper.socketPath(), {}, kRealHelperPing);
    // Replaces the default list, which also trusts the test's own user, so that uid 65534 is
    // refused by the rule an installed client follows.
    rootOnly.trustedServerUids = {0};
    HelperClient client(std::move(rootOnly));
    EXPECT_FALSE(client.ping().reachable);
    const ProcessControlOutcome stop = client.sendProcessSignal(child.identity(), ProcessControlSignalKind::suspend, 5s);
    EXPECT_EQ(stop.kind(), ProcessControlOutcome::Kind::failed);
    // The refusal names the user it found at the other end, so the reason can be told from a plain
    // connection failure.
    EXPECT_TRUE(stop.message().contains(QStringLiteral("uid 65534"))) << stop.message().toStdString();
    EXPECT_EQ(client.queryArguments(child.identity(), 5s).state.kind(), CapabilityState::Kind::error);
    EXPECT_FALSE(client.fetchRemoteDiagnostics());

    // Where the socket gives no pidfd of its peer, the helper must see the client hold its connection in
    // the client's descriptors, which a helper of another user may not read for root's client: a limit of
    // the test's set-up, as the installed helper runs as root.
    if (!helper::PeerReading{}.peersCarryPidfd()) {
        GTEST_SKIP() << "this kernel gives no SO_PEERPIDFD, and a helper running as uid 65534 cannot read the "
                        "descriptors of root's client to identify it";
    }
    // The same helper is answered by a client that trusts its user (a test run's own helper).
    HelperClientConfiguration trusting = configurationFor(helper.socketPath(), {}, kRealHelperPing);
    trusting.trustedServerUids = {0, kNobody};
    EXPECT_TRUE(HelperClient(std::move(trusting)).ping().reachable);
    // Of all that, the helper heard that one ping alone.
    int pings = 0;
    for (const auto &entry : helperLog(helper.socketPath())) {
        pings += entry.message == QStringLiteral("ping") ? 1 : 0;
        EXPECT_FALSE(entry.message.startsWith(QStringLiteral("signal="))) << entry.message.toStdString();
        EXPECT_FALSE(entry.message.startsWith(QStringLiteral("arguments "))) << entry.message.toStdString();
    }
    // ping() was called twice, first by the client that trusts root alone. One entry means that
    // the refused client sent nothing: it checked who serves the socket before writing its
    // request.
    EXPECT_EQ(pings, 1);
    // The refused suspend had no effect; a stopped child would read T.
    EXPECT_EQ(child.state(), 'S');
}

// The helper tells the client that the user is being asked to authenticate, and answers once the test lets it.
TEST(HelperClient, WhileTheUserAuthenticatesTheCallWaitsAndTheStatusSaysSo) {
    OpenTempDir dir;
    const std::string path = dir.path() + "/asking.sock";
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof(address)), 0);
    ASSERT_EQ(::listen(listener, 4), 0);
    // Holds back the scripted helper's final reply until the test has seen the waiting state.
    std::promise<void> authenticated;
    std::atomic<bool> announced{false};
    // The future is moved into the thread, while the listener and the flag are captured by
    // reference; the thread must therefore be joined before they go, as the end of the test does.
    std::thread helper([&, answer = authenticated.get_future()] {
        const int client = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) return;
        const core::FrameRead frame = core::HelperFrameIO::read(client, 65536, 5s);
        const auto request = core::HelperRequest::decode(frame.payload);
        // Records whether the request said that its sender understands the notice; checked first
        // that the frame decoded as a request and not as an error.
        announced = std::holds_alternative<core::HelperRequest>(request) &&
                    std::get<core::HelperRequest>(request).announceAuthorization;
        // The notice goes out on the same connection ahead of the reply, so the client has to read
        // two frames for its one request.
        core::HelperFrameIO::write(client, core::HelperAuthorizationNotice{60'000}.encode(), 5s);
        answer.wait();
        core::HelperFrameIO::write(
            client, core::HelperReply::ofResult(core::ProcessControlCodec::encodeObject(ProcessControlOutcome::success())).encode(), 5s);
        ::close(client);
    });
    HelperClient client(configurationFor(path));
    // Long enough that the notice reaches the caller within it on a loaded machine, as the real helper's does.
    constexpr auto kTimeOut = 5s;
    // The call blocks, so it runs on another thread and leaves this one free to run the event loop
    // and watch the state.
    auto outcome = std::async(std::launch::async, [&] {
        return client.sendProcessSignal({4242, 1, 77}, ProcessControlSignalKind::suspend, kTimeOut);
    });
    EXPECT_TRUE(waitUntil([&] { return client.state().awaitingAuthorization; }));
    EXPECT_EQ(client.state().statusMessage, text("helper.status.awaitingAuthorization"));
    // Past the caller's own time-out (it began before the notice came) the call still waits, as the user has
    // not answered yet; a call that gave up at its time-out has returned by then.
    waitUntil([] { return false; }, kTimeOut + 2s);
    // The condition passed above is never true, so the loop ran its full length of 5 + 2 = 7
    // seconds. Waiting for zero seconds merely looks: a time-out here means that the call has not
    // returned.
    EXPECT_EQ(outcome.wait_for(0s), std::future_status::timeout);
    authenticated.set_value();
    EXPECT_EQ(outcome.get(), ProcessControlOutcome::success());
    EXPECT_TRUE(announced);
    // The state is waited for as well, because the call's return on the other thread does not mean
    // that this thread has seen the change yet.
    EXPECT_TRUE(waitUntil([&] { return !client.state().awaitingAuthorization; }));
    // With the notice over, the text falls back to that of a client that has not refreshed, since
    // no refresh was made in between.
    EXPECT_EQ(client.state().statusMessage, text("helper.status.missing"));
    helper.join();
    ::close(listener);
}

TEST(HelperClient, NoPidReachesTheHelper) {
    SilentHelper silent;  // would hold any call until its time-out
    HelperClient client(configurationFor(silent.path()));
    // Zero and negative pids are turned away because the system gives them another meaning: kill()
    // with 0 signals the caller's own process group, and with -5 the group 5. Queries answer
    // "terminated", signals "invalid target".
    EXPECT_EQ(client.queryFiles({0, 0}, 5s).state, CapabilityState::terminated());
    EXPECT_EQ(client.querySecurity({-3, 0}, 5s).state, CapabilityState::terminated());
    EXPECT_EQ(client.sendProcessSignal({-5, 0}, ProcessControlSignalKind::terminate, 5s),
              ProcessControlOutcome::invalidTarget());
    // The listener was there to be reached, so zero connections show that the refusals were made
    // inside the client.
    EXPECT_EQ(silent.accepted(), 0);
}

TEST(HelperClient, AHelperThatNeverAnswersFailsWithinTheTimeOutAndTheNextCallConnectsAgain) {
    SilentHelper silent;
    // The ping that is answered must be answered within it on a loaded machine.
    HelperClient client(configurationFor(silent.path(), {}, 5s));
    const auto started = std::chrono::steady_clock::now();
    // Each of these two calls spends its 300 ms on a connection of its own; the first failure does
    // not cut the second short.
    const auto files = client.queryFiles({4242, 1}, 300ms);
    const auto signal = client.sendProcessSignal({4242, 1}, ProcessControlSignalKind::terminate, 300ms);
    // Bounded, not a speed figure: without the time-out these calls would never return.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
    EXPECT_EQ(files.state.kind(), CapabilityState::Kind::error);
    EXPECT_EQ(files.state.text(), QStringLiteral("the helper did not answer in time"));
    EXPECT_EQ(signal, ProcessControlOutcome::failed(0, QStringLiteral("the helper did not answer in time")));
    // The third silent connection, which runs into the configured ping time-out of five seconds
    // and not into the 300 ms above.
    EXPECT_FALSE(client.ping().reachable);

    silent.startAnswering();
    EXPECT_TRUE(client.ping().reachable);
    // The file query, the signal, the unanswered ping and the answered ping make four: a
    // connection that timed out is not used again, where a late answer could be taken for the next
    // call's.
    EXPECT_EQ(silent.accepted(), 4);
}

// A helper with no connection to spare answers "busy" and closes without reading the request, so sending the
// request fails: the answer is read all the same, and the caller learns the helper is busy, not that it was slow.
TEST(HelperExchange, AnAnswerWrittenBeforeTheRequestWasReadStillArrives) {
    int ends[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, ends), 0);
    const core::HelperReply busy =
        core::HelperReply::ofError(core::HelperProtocolErrorCode::busy, QStringLiteral("too many connections"));
    // The answer is placed in the socket's buffer before the far end closes. Sending on the near
    // end then fails, but the bytes already delivered remain readable.
    ASSERT_EQ(core::HelperFrameIO::write(ends[1], busy.encode(), 5s), 0);
    ::close(ends[1]);
    const core::HelperExchangeResult result =
        core::HelperExchange::over(ends[0], core::HelperRequest{core::HelperOperation::ping}, 5s);
    ::close(ends[0]);
    // The reply has to come through whole, with its code and its message; a reported send failure
    // would leave the result without it.
    EXPECT_EQ(result.reply, busy) << result.failure.toStdString();
}

TEST(HelperClient, WithoutAHelperNothingIsReachable) {
    OpenTempDir dir;
    // The folder exists and the socket does not, so the connection fails at once and the
    // one-second time-outs below do not come into play.
    HelperClient client(configurationFor(dir.path() + "/nobody.sock"));
    EXPECT_FALSE(client.ping().reachable);
    EXPECT_FALSE(client.fetchRemoteDiagnostics());
    const auto files = client.queryFiles({4242, 1}, 1s);
    EXPECT_EQ(files.state.kind(), CapabilityState::Kind::error);
    // The beginning alone is compared; the text may go on with a reason.
    EXPECT_TRUE(files.state.text().startsWith(QStringLiteral("helper not reachable"))) << files.state.text().toStdString();
    EXPECT_EQ(client.sendProcessSignal({4242, 1}, ProcessControlSignalKind::suspend, 1s).kind(),
              ProcessControlOutcome::Kind::failed);
}

TEST(HelperClient, StartsUnknownToTheSystemAndUnreachable) {
    // No call is made on this client, so what follows is the state it has from construction,
    // before it has asked the service manager or the helper.
    HelperClient client(configurationFor("/nonexistent/helper.sock"));
    EXPECT_FALSE(client.state().isInstalled);
    EXPECT_FALSE(client.state().isReachable);
    EXPECT_FALSE(client.state().installedVersion);
    EXPECT_EQ(client.state().statusMessage, text("helper.status.missing"));
    EXPECT_EQ(client.state().daemonStatusLabel, text("helper.daemonStatus.notRegistered"));
    EXPECT_FALSE(client.state().lastError);
    EXPECT_FALSE(client.state().isOperationInProgress);
    // The first value is "installed" and the second "reachable", the order that
    // StatusJoinsTheUnitWithThePing fills with differing values.
    EXPECT_EQ(client.reachabilitySnapshot(), (core::HelperReachability{false, false}));
    EXPECT_FALSE(client.needsSystemApproval());
}

TEST(HelperClient, StatusJoinsTheUnitWithThePing) {
    HelperProcess helper;
    OpenTempDir nowhere;
    struct Case {
        const char *name;
        HelperUnitStatus unit;
        bool helperRuns;
        bool installed;
        const char *message;
        QString label;
        int kicks;
    };
    // The table shows how the two sources join. The client counts as installed if the unit is
    // enabled or the helper answers, so a disabled unit with a live helper still reads as active.
    // The label follows the unit alone, and a kick-start is made in the one case where an enabled
    // unit has a silent helper.
    const Case cases[] = {
        {"enabled and answering", HelperUnitStatus::loaded("enabled", "active"), true, true, "helper.status.active",
         text("helper.daemonStatus.enabled"), 0},
        {"enabled but silent: one kick-start", HelperUnitStatus::loaded("enabled", "failed"), false, true,
         "helper.status.registeredNotReachable", text("helper.daemonStatus.enabled"), 1},
        {"disabled yet answering", HelperUnitStatus::loaded("disabled", "inactive"), true, true, "helper.status.active",
         text("helper.daemonStatus.notRegistered"), 0},
        {"disabled and silent", HelperUnitStatus::loaded("disabled", "inactive"), false, false, "helper.status.missing",
         text("helper.daemonStatus.notRegistered"), 0},
        {"units not installed", HelperUnitStatus::missing(), false, false, "helper.status.missing",
         text("helper.daemonStatus.notFound"), 0},
        {"masked", HelperUnitStatus::loaded("masked", "inactive"), false, false, "helper.status.missing",
         QStringLiteral("Unknown (unit file state \u201cmasked\u201d)"), 0},
        {"no service manager", HelperUnitStatus::unreadable("The name is not activatable"), false, false,
         "helper.status.missing", QStringLiteral("Unknown (The name is not activatable)"), 0},
    };
    for (const Case &c : cases) {
        auto units = std::make_shared<ScriptedUnits>();
        units->set(c.unit);
        // A new client and a new script for each case, so that neither the state nor the counts
        // carry over. The running helper is shared, as a ping leaves nothing behind that the next
        // case would see.
        HelperClient client(configurationFor(c.helperRuns ? helper.socketPath() : nowhere.path() + "/none.sock", units, kRealHelperPing));
        int notified = 0;
        QObject::connect(&client, &HelperClient::stateChanged, [&] { ++notified; });
        refresh(client);
        const auto &s = client.state();
        EXPECT_EQ(s.isInstalled, c.installed) << c.name;
        EXPECT_EQ(s.isReachable, c.helperRuns) << c.name;
        // The version comes from the ping's answer, so an installed but silent helper has none.
        EXPECT_EQ(s.installedVersion, c.helperRuns ? std::optional(QString::fromLatin1(core::HelperConstants::toolVersion)) : std::nullopt) << c.name;
        EXPECT_EQ(s.statusMessage, text(c.message)) << c.name;
        EXPECT_EQ(s.daemonStatusLabel, c.label) << c.name;
        EXPECT_EQ(client.reachabilitySnapshot(), (core::HelperReachability{c.installed, c.helperRuns})) << c.name;
        EXPECT_EQ(units->kicks, c.kicks) << c.name;
        // One refresh gives one notification, although it joins two readings. That holds for
        // "disabled and silent" too, whose checked fields are those a client starts with.
        EXPECT_EQ(notified, 1) << c.name;
    }
}

TEST(HelperClient, VersionsAreComparedAsWholeTexts) {
    using core::HelperLifecycleStatus;
    const QString expected = QStringLiteral("2");
    EXPECT_FALSE(HelperLifecycleStatus::versionMismatch(true, QStringLiteral("2"), expected));
    EXPECT_TRUE(HelperLifecycleStatus::versionMismatch(true, QStringLiteral("1"), expected));
    // A newer helper is a mismatch just like an older one: the texts are compared for equality and
    // not for order.
    EXPECT_TRUE(HelperLifecycleStatus::versionMismatch(true, QStringLiteral("3"), expected));
    // With no version known, or with the first argument false as in the next line, there is
    // nothing to compare, and no mismatch is reported.
    EXPECT_FALSE(HelperLifecycleStatus::versionMismatch(true, std::nullopt, expected));
    EXPECT_FALSE(HelperLifecycleStatus::versionMismatch(false, QStringLiteral("1"), expected));
    EXPECT_EQ(HelperLifecycleStatus::statusMessage(true, core::HelperDaemonRegistrationState::enabled, true,
                                                   QStringLiteral("1"), expected, QLocale::c()),
              text("helper.status.versionMismatch"));
}

TEST(HelperClient, RegisteringRefreshesTheStatusWhateverCameOfIt) {
    HelperProcess helper;
    OpenTempDir nowhere;
    auto units = std::make_shared<ScriptedUnits>();
    HelperClient running(configurationFor(helper.socketPath(), units, kRealHelperPing));
    // The script starts out disabled; enableAndStart() turns it to enabled, and the status read
    // afterwards finds both the unit and the running helper.
    EXPECT_EQ(run(running, &HelperClient::install), true);
    EXPECT_EQ(units->enables, 1);
    EXPECT_TRUE(running.state().isInstalled && running.state().isReachable);
    EXPECT_EQ(running.state().daemonStatusLabel, text("helper.daemonStatus.enabled"));
    EXPECT_FALSE(running.state().lastError);
    EXPECT_FALSE(running.state().isOperationInProgress);

    // Registered, but the helper does not come up: no failure, the reason in lastError.
    units->set(HelperUnitStatus::loaded("disabled", "inactive"));
    // Shares the script with the first client, so changes made through one are seen by the other;
    // just the socket differs, and nothing listens there.
    HelperClient silent(configurationFor(nowhere.path() + "/none.sock", units));
    // The result tells whether the registration was accepted, and it was. That the helper then
    // failed to answer is told through lastError alone.
    EXPECT_EQ(run(silent, &HelperClient::reinstall), true);
    EXPECT_TRUE(silent.state().isInstalled);
    EXPECT_EQ(silent.state().lastError, text("helper.error.spawnFailed"));

    // polkit said no: the refusal's text, and the status read again all the same.
    units->set(HelperUnitStatus::loaded("disabled", "inactive"));
    units->refusal = QStringLiteral("Access denied");
    // Taken after the earlier operations, so the later comparison covers the refused attempt and
    // nothing else.
    const int readsBefore = units->statusReads;
    EXPECT_EQ(run(silent, &HelperClient::install), false);
    EXPECT_EQ(silent.state().lastError, QStringLiteral("Access denied"));
    EXPECT_FALSE(silent.state().isInstalled);
    EXPECT_EQ(silent.state().daemonStatusLabel, text("helper.daemonStatus.notRegistered"));
    // More than one further read is asked for, which is at least two: a single look at the unit
    // during the attempt would not prove that the status was read again.
    EXPECT_GT(units->statusReads, readsBefore + 1);
    EXPECT_FALSE(silent.state().isOperationInProgress);

    units->set(HelperUnitStatus::loaded("enabled", "active"));
    // The refusal set above is still in force and applies to removal as well, so the unit stays
    // enabled and the client still counts as installed.
    EXPECT_EQ(run(running, &HelperClient::uninstall), false);
    EXPECT_EQ(running.state().lastError, QStringLiteral("Access denied"));
    EXPECT_TRUE(running.state().isInstalled);

    units->refusal.reset();
    EXPECT_EQ(run(running, &HelperClient::uninstall), true);
    // The refused removal and this one make two, so the reinstall above went through no call to
    // stopAndDisable().
    EXPECT_EQ(units->disables, 2);
    EXPECT_FALSE(running.state().lastError);
    // The label shows the removal. The helper process was started by the test and still answers,
    // and an answering helper counts as installed.
    EXPECT_EQ(running.state().daemonStatusLabel, text("helper.daemonStatus.notRegistered"));
}

TEST(HelperClient, RegisteringWithoutTheInstalledPackageSaysSo) {
    auto units = std::make_shared<ScriptedUnits>();
    units->set(HelperUnitStatus::missing());
    HelperClientConfiguration configuration = configurationFor("/nonexistent/helper.sock", units);
    // Overrides the existing file that configurationFor puts here, so both the program and the
    // unit are missing, and the error has to list the two, parted by a comma.
    configuration.toolPath = QStringLiteral("/nonexistent/quillmoor-helper");
    HelperClient client(configuration);
    EXPECT_EQ(run(client, &HelperClient::install), false);
    // The missing parts are noticed before the service manager is asked for a change.
    EXPECT_EQ(units->enables, 0);
    ASSERT_TRUE(client.state().lastError);
    EXPECT_EQ(*client.state().lastError,
              core::CoreL10n::formatted(QStringLiteral("helper.error.missingArtifacts"), QLocale::c(),
                                        {QStringLiteral("/nonexistent/quillmoor-helper, quillmoor-helper.socket")}));
    EXPECT_TRUE(client.state().lastError->contains(QStringLiteral("installed package")));
    EXPECT_EQ(client.state().daemonStatusLabel, text("helper.daemonStatus.notFound"));
}

TEST(HelperClient, WithoutAServiceManagerItSaysSoInTheUsersLanguage) {
    // No units are passed, so the client holds no service manager to ask, and the failure has to
    // come from the client itself.
    HelperClientConfiguration configuration = configurationFor("/nonexistent/helper.sock");
    const QLocale german(QLocale::German, QLocale::Germany);
    configuration.locale = german;
    HelperClient client(configuration);
    const QString reason = core::CoreL10n::string(QStringLiteral("helper.error.noServiceManager"), german);
    // Checks the test's own ground: if the German text equalled the C one, the comparisons below
    // would pass without showing which language was used.
    ASSERT_NE(reason, text("helper.error.noServiceManager"));
    EXPECT_EQ(run(client, &HelperClient::install), false);
    EXPECT_EQ(client.state().lastError, reason);
    // The reason is translated first and then set into a translated frame, so both parts have to
    // be in the configured language.
    EXPECT_EQ(client.state().daemonStatusLabel,
              core::CoreL10n::formatted(QStringLiteral("helper.daemonStatus.unknownWithReason"), german, {reason}));
}

TEST(HelperClient, AnOlderStatusArrivingLateIsDropped) {
    auto units = std::make_shared<ScriptedUnits>();
    units->set(HelperUnitStatus::loaded("disabled", "inactive"));
    // Applies to the next status() call alone: the first refresh is held, while the second one
    // below runs to its end.
    units->holdNextStatus = true;
    HelperClient client(configurationFor("/nonexistent/helper.sock", units));
    bool firstDone = false;
    client.refreshStatus([&] { firstDone = true; });
    // The count is raised and the answer copied under one hold of the lock. Once this thread reads
    // 1, the first refresh has already taken "disabled", so the change below cannot reach it.
    ASSERT_TRUE(waitUntil([&] { std::lock_guard g(units->lock); return units->statusReads == 1; }));
    units->set(HelperUnitStatus::loaded("enabled", "active"));
    // Finishes while the first refresh is still held, which makes the newer answer arrive first.
    refresh(client);
    EXPECT_EQ(client.state().daemonStatusLabel, text("helper.daemonStatus.enabled"));
    units->release();
    // A dropped refresh still calls back, so a caller that waits for it is not left hanging; what
    // it brought must not replace the newer label.
    ASSERT_TRUE(waitUntil([&] { return firstDone; }));
    EXPECT_EQ(client.state().daemonStatusLabel, text("helper.daemonStatus.enabled"));
}

TEST(HelperClient, DiagnosticsCarryTheHelpersOwnReportOnlyWhenItAnswers) {
    HelperProcess helper;
    auto units = std::make_shared<ScriptedUnits>();
    units->set(HelperUnitStatus::loaded("enabled", "active", QStringLiteral("/usr/lib/systemd/system/quillmoor-helper.socket")));
    HelperClientConfiguration configuration = configurationFor(helper.socketPath(), units, kRealHelperPing);
    // A fixed clock lets the report's time be compared exactly.
    configuration.now = [] { return QDateTime::fromMSecsSinceEpoch(1'700'000'000'000, Qt::UTC); };
    HelperClient client(configuration);
    std::optional<core::HelperDiagnosticsReport> report;
    client.buildDiagnosticsReport([&](core::HelperDiagnosticsReport r) { report = std::move(r); });
    ASSERT_TRUE(waitUntil([&] { return report.has_value(); }));
    EXPECT_FALSE(report->remoteDiagnostics);  // not reachable yet: no connection is made

    refresh(client);
    // Emptied first, or the wait below would be satisfied by the earlier report and check that one
    // again.
    report.reset();
    client.buildDiagnosticsReport([&](core::HelperDiagnosticsReport r) { report = std::move(r); });
    ASSERT_TRUE(waitUntil([&] { return report.has_value(); }));
    ASSERT_TRUE(report->remoteDiagnostics);
    EXPECT_EQ(report->remoteDiagnostics->toolVersion, QString::fromLatin1(core::HelperConstants::toolVersion));
    EXPECT_EQ(report->generatedAt.toMSecsSinceEpoch(), 1'700'000'000'000);
    EXPECT_EQ(report->installedHelperVersion, QString::fromLatin1(core::HelperConstants::toolVersion));
    EXPECT_TRUE(report->isReachable);
    EXPECT_FALSE(report->versionMismatch);
    // The path given to the script as the third value of the loaded status comes through the
    // refresh into the report.
    EXPECT_EQ(report->serviceUnitPath, QStringLiteral("/usr/lib/systemd/system/quillmoor-helper.socket"));
    EXPECT_TRUE(report->missingInstallArtifacts.isEmpty());
}

// The local answer is restricted; the inspector shows what the helper read instead.
class RestrictedLocally final : public core::LocalDetailQuerying {
public:
    template <class T>
    static core::CapabilityResult<T> restricted() {
        // The template gives the five queries the same answer for their different data types: a
        // restricted state with no data, so that whatever data a test sees must have come from the
        // helper.
        return {CapabilityState::restricted(QStringLiteral("another user's process")), std::nullopt};
    }
    core::CapabilityResult<std::vector<core::FileDescriptorRow>> queryFiles(int32_t) const override {
        return restricted<std::vector<core::FileDescriptorRow>>();
    }
    core::CapabilityResult<std::vector<core::NetworkEndpointRow>> queryNetwork(int32_t) const override {
        return restricted<std::vector<core::NetworkEndpointRow>>();
    }
    core::CapabilityResult<core::ThreadInspection> queryThreads(int32_t) const override {
        return restricted<core::ThreadInspection>();
    }
    core::CapabilityResult<core::SecurityDetail> querySecurity(int32_t) const override {
        return restricted<core::SecurityDetail>();
    }
    core::CapabilityResult<QString> queryArguments(int32_t) const override { return restricted<QString>(); }
};

TEST(HelperClient, TheInspectorAsksTheHelperWhenTheLocalAnswerIsRestricted) {
    HelperProcess helper;
    SleepingChild child;
    auto units = std::make_shared<ScriptedUnits>();
    units->set(HelperUnitStatus::loaded("enabled", "active"));
    auto client = std::make_shared<HelperClient>(configurationFor(helper.socketPath(), units, kRealHelperPing));
    const RestrictedLocally local;
    core::EngineInspectorQuerier querier(client, local);
    // The summary claims another user's process, though the child belongs to the test's user. What
    // the helper goes by is the identity, the pid with its start time.
    const auto summary = core::ProcessSummary::make(
        {.identity = child.identity(), .uid = 65534, .name = QStringLiteral("sleep")});

    // Until a refresh finds the helper answering, the restricted answer stands.
    EXPECT_EQ(querier.fetchThreads(summary).state.kind(), CapabilityState::Kind::restricted);
    // The querier holds the same client object, so the refreshed reachability takes effect without
    // building a new querier.
    refresh(*client);
    const auto threads = querier.fetchThreads(summary);
    EXPECT_EQ(threads.state, CapabilityState::available());
    ASSERT_TRUE(threads.data);
    ASSERT_EQ(threads.data->threads.size(), 1u);
    EXPECT_EQ(threads.data->threads[0].threadID, static_cast<uint64_t>(child.pid()));
    const auto files = querier.fetchFiles(summary);
    EXPECT_EQ(files.state, CapabilityState::available());
}

// A copy of a packaged program bound over its path in a mount namespace of its own: the helper does not
// vouch for it, and the inspector, completing the helper's answer, credits it to no package.
TEST(HelperClient, TheInspectorCreditsNoPackageToAFileBoundOverAPackagedProgram) {
    constexpr const char *kPackaged = "/usr/bin/sleep";
    if (::geteuid() != 0) GTEST_SKIP() << "a mount namespace needs root to create";
    if (!std::filesystem::exists("/var/lib/dpkg/info/coreutils.md5sums")) GTEST_SKIP() << "no Debian package database here";
    HelperProcess helper;
    OpenTempDir dir;
    // The copy has the packaged program's contents, so neither the path nor the bytes tell the two
    // apart: the difference lies in which file the process runs.
    const std::string copy = dir.path() + "/sleep";
    std::filesystem::copy_file(kPackaged, copy);
    const quillmoor::testing::BoundOverProgram impostor(copy, kPackaged);
    // Without this check, a program that had not started under the bound path would make the later
    // comparison meaningless.
    ASSERT_TRUE(impostor.running(copy)) << "the bound copy did not start";
    // Started outside the other mount namespace, it runs the installed file and serves as the
    // counterpart.
    SleepingChild real;
    auto units = std::make_shared<ScriptedUnits>();
    units->set(HelperUnitStatus::loaded("enabled", "active"));
    auto client = std::make_shared<HelperClient>(configurationFor(helper.socketPath(), units, kRealHelperPing));
    refresh(*client);
    const RestrictedLocally local;
    core::EngineInspectorQuerier querier(client, local);
    // Both processes are described with the same name and the same path, so a differing result can
    // come from the pid alone. The last detail read is returned even if the facts did not arrive
    // in time, and the checks below then fail on its contents.
    const auto security = [&](pid_t pid) {
        const auto summary = core::ProcessSummary::make({.identity = identityOf(pid), .uid = 65534,
                                                         .name = QStringLiteral("sleep"),
                                                         .executablePath = QString::fromLatin1(kPackaged)});
        std::optional<core::SecurityDetail> detail;
        // The file's facts may come later than one answer waits on a busy machine; they are kept for the next.
        eventually([&] {
            detail = querier.fetchSecurity(summary).data;
            // Waits for both fields, as an answer may come with the status or the origin still
            // open.
            return detail && detail->signingStatus != QStringLiteral("unknown") && !detail->gatekeeperOrigin.isEmpty();
        });
        return detail;
    };

    const auto bound = security(impostor.pid());
    ASSERT_TRUE(bound);
    EXPECT_EQ(bound->signingStatus, QStringLiteral("unsigned"));
    EXPECT_EQ(bound->signingAuthority, QString());
    // The origin is stated outright and not left empty, which would look the same as facts that
    // have not arrived.
    EXPECT_EQ(bound->gatekeeperOrigin, QStringLiteral("not from a package"));
    const auto installed = security(real.pid());
    ASSERT_TRUE(installed);
    EXPECT_EQ(installed->signingStatus, QStringLiteral("signed"));
    // The package's name and a space are compared, so the test does not depend on what follows
    // them.
    EXPECT_TRUE(installed->signingAuthority.startsWith(QStringLiteral("coreutils "))) << installed->signingAuthority.toStdString();
    EXPECT_EQ(installed->gatekeeperOrigin, QStringLiteral("Debian package coreutils"));
}

// Failures the user may never see in full (a refused registration, a report without the helper's part, a
// reply that does not decode) leave a line under the helper's category.
TEST(HelperClient, FailuresAreLoggedUnderTheHelpersCategory) {
    SilentHelper answersOnlyPings;  // its one answer is a ping's, whatever was asked
    answersOnlyPings.startAnswering();
    OpenTempDir nowhere;
    auto refusing = std::make_shared<ScriptedUnits>();
    refusing->refusal = QStringLiteral("Access denied");
    HelperClient registering(configurationFor("/nonexistent/helper.sock", refusing));
    HelperClient unreachable(configurationFor(nowhere.path() + "/none.sock"));
    // Its answers come back within the wait of a real helper's, however loaded the machine.
    HelperClient confused(configurationFor(answersOnlyPings.path(), {}, kRealHelperPing));

    // The steps are stored as functions and run later, so what a step logs falls within the
    // capture made for its own case.
    const struct {
        const char *what;
        std::function<void()> act;
        const char *logged;
    } cases[] = {
        {"refused install", [&] { run(registering, &HelperClient::install); }, "could not be installed: Access denied"},
        {"refused removal", [&] { run(registering, &HelperClient::uninstall); }, "could not be removed: Access denied"},
        {"diagnostics without a helper", [&] { unreachable.fetchRemoteDiagnostics(); },
         "diagnostics could not be fetched: helper not reachable"},
        {"diagnostics that do not decode", [&] { confused.fetchRemoteDiagnostics(); }, "diagnostics could not be decoded"},
        {"a query reply that does not decode", [&] { confused.queryFiles({4242, 1}, 5s); },
         "reply to queryFiles for pid 4242 could not be decoded"},
        {"a signal reply that does not decode",
         [&] { confused.sendProcessSignal({4242, 1}, ProcessControlSignalKind::suspend, 5s); },
         "reply to sendProcessSignal for pid 4242 could not be decoded"},
    };
    for (const auto &c : cases) {
        // A new capture for each case keeps one case's lines from being counted in the next.
        testing::LogCapture capture;
        c.act();
        const auto lines = capture.lines("quillmoor.helper");
        // Exactly one line is expected, so a failure reported twice is caught too; the assertion
        // also makes reading the first line valid.
        ASSERT_EQ(lines.size(), 1u) << c.what;
        EXPECT_EQ(lines[0].type, QtWarningMsg) << c.what;
        EXPECT_TRUE(lines[0].message.contains(QLatin1String(c.logged))) << c.what << ": " << lines[0].message.toStdString();
    }
}

}  // namespace
}  // namespace quillmoor::helpertest
