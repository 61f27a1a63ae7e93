// The real helper binary on a socket the test created, answering a root client about its children.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "Control/ProcessControlSignalKind.h"
#include "Helper/HelperConstants.h"
#include "Helper/HelperQueryCodec.h"
#include "Helper/HelperRemoteDiagnostics.h"
#include "Control/ProcessControlCodec.h"
#include "HelperTestSupport.h"
#include "ProcessState.h"
#include "TestPaths.h"

namespace quillmoor::helpertest {
namespace {

using core::CapabilityState;
using core::HelperOperation;
using core::HelperQueryCodec;
using core::ProcessControlOutcome;
namespace ProcessControlCodec = core::ProcessControlCodec;

// Sends requests to a running helper over its socket and checks both the replies and what happened
// to real child processes. The fixture gives each of its tests a fresh helper, and result() makes
// one round trip and hands back the reply's JSON for a codec to decode. Signal tests then read the
// child's state letter or exit status, and the log tests read the messages the helper kept. The
// idle test starts further helpers of its own, and the last test runs the binary directly, without
// the fixture.
class HelperBinary : public ::testing::Test {
protected:
    void SetUp() override {
        // Skipping here keeps the test's body from running; the helper member has been constructed
        // by then.
        if (::geteuid() != 0) GTEST_SKIP() << "the helper serves root without polkit; other users need a private bus";
    }
    // Uses EXPECT and early returns, because a fatal assertion cannot stand in a function that
    // returns a value. Without a reply the caller gets JSON null and goes on to its own checks.
    nlohmann::json result(HelperOperation op, pid_t pid, uint64_t start, int64_t signal = 0) {
        const auto reply = roundTrip(helper.socketPath(), requestFor(op, pid, start, signal));
        EXPECT_TRUE(reply.has_value());
        if (!reply) return nullptr;
        // The text after the shift is evaluated only when the expectation fails, so the error is
        // read only when there is one.
        EXPECT_FALSE(reply->error.has_value()) << core::helperProtocolErrorName(reply->error->code);
        EXPECT_TRUE(reply->result.has_value());
        return reply->result.value_or(nullptr);
    }
    HelperProcess helper;
};

TEST_F(HelperBinary, PingAnswersAliveWithTheToolVersion) {
    const nlohmann::json ping = result(HelperOperation::ping, 0, 0);
    EXPECT_EQ(ping, core::helperPingResult());
    EXPECT_EQ(ping.value("toolVersion", ""), core::HelperConstants::toolVersion);
}

TEST_F(HelperBinary, EachDetailQueryAnswersAboutALiveChild) {
    SleepingChild child;
    const uint64_t start = child.startTime();
    const auto files = HelperQueryCodec::decodeFiles(result(HelperOperation::queryFiles, child.pid(), start));
    ASSERT_TRUE(files);
    EXPECT_EQ(files->state, CapabilityState::available());
    ASSERT_TRUE(files->data);
    EXPECT_FALSE(files->data->empty());

    const auto network = HelperQueryCodec::decodeNetwork(result(HelperOperation::queryNetwork, child.pid(), start));
    ASSERT_TRUE(network);
    EXPECT_EQ(network->state, CapabilityState::available());

    const auto threads = HelperQueryCodec::decodeThreads(result(HelperOperation::queryThreads, child.pid(), start));
    ASSERT_TRUE(threads);
    EXPECT_EQ(threads->state, CapabilityState::available());
    ASSERT_TRUE(threads->data);
    ASSERT_EQ(threads->data->threads.size(), 1u);
    // On Linux a process's first thread has the pid as its thread id, so a child with one thread
    // must report its own pid.
    EXPECT_EQ(threads->data->threads[0].threadID, static_cast<uint64_t>(child.pid()));

    const auto security = HelperQueryCodec::decodeSecurity(result(HelperOperation::querySecurity, child.pid(), start));
    ASSERT_TRUE(security);
    EXPECT_EQ(security->state, CapabilityState::available());

    const auto arguments = HelperQueryCodec::decodeArguments(result(HelperOperation::queryArguments, child.pid(), start));
    ASSERT_TRUE(arguments);
    EXPECT_EQ(arguments->state, CapabilityState::available());
    ASSERT_TRUE(arguments->data);
    EXPECT_TRUE(arguments->data->contains(QStringLiteral("300"))) << arguments->data->toStdString();
}

TEST_F(HelperBinary, EachSignalReachesTheChosenChild) {
    SleepingChild child;
    const uint64_t start = child.startTime();
    // Uses the first child's pid and start time, so it serves for that child alone; the second one
    // below has its request spelled out.
    auto send = [&](core::ProcessControlSignalKind kind) {
        return ProcessControlCodec::decodeObject(result(HelperOperation::sendProcessSignal, child.pid(), start, static_cast<int64_t>(kind)));
    };
    EXPECT_EQ(send(core::ProcessControlSignalKind::suspend), ProcessControlOutcome::success());
    // Success says the signal was sent; the stop itself may show a moment later, hence a wait for
    // the letter T (stopped) and not a single look.
    EXPECT_EQ(child.waitForState('T'), 'T');
    // The child has to run again before the next step: a SIGTERM sent to a stopped process stays
    // pending until it is continued.
    EXPECT_EQ(send(core::ProcessControlSignalKind::resume), ProcessControlOutcome::success());
    EXPECT_EQ(child.waitForState('S'), 'S');
    EXPECT_EQ(send(core::ProcessControlSignalKind::terminate), ProcessControlOutcome::success());
    int status = child.reap();
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGTERM);

    // The first child has been ended and reaped, so the forced end needs a process of its own.
    SleepingChild second;
    const auto killed = ProcessControlCodec::decodeObject(result(HelperOperation::sendProcessSignal, second.pid(), second.startTime(),
                                                         static_cast<int64_t>(core::ProcessControlSignalKind::forceTerminate)));
    EXPECT_EQ(killed, ProcessControlOutcome::success());
    status = second.reap();
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGKILL);
}

TEST_F(HelperBinary, AnInvalidSignalCodeSendsNothing) {
    SleepingChild child;
    // The codes are the helper's own kinds and not system signal numbers. 15 is SIGTERM on Linux,
    // so a helper that passed the code straight on would end the child.
    for (int64_t code : {4, -1, 15}) {
        EXPECT_EQ(ProcessControlCodec::decodeObject(result(HelperOperation::sendProcessSignal, child.pid(), child.startTime(), code)),
                  ProcessControlOutcome::invalidTarget())
            << code;
    }
    // One look is made after the three refusals: the child is still asleep, neither stopped nor
    // ended.
    EXPECT_EQ(child.state(), 'S');
}

TEST_F(HelperBinary, ARequestWithoutMillisecondsIsServedAndItsLineNamesTheTicksCompared) {
    SleepingChild child;
    // The process is checked by its ticks alone; the milliseconds some clients send are not required.
    const std::string stop = "{\"operation\":\"sendProcessSignal\",\"pid\":" + std::to_string(child.pid()) +
                             ",\"startTimeTicks\":" + std::to_string(child.startTime()) + ",\"signal\":2}";
    const int fd = connectTo(helper.socketPath());
    ASSERT_GE(fd, 0);
    // The text is written by hand so that these four keys alone reach the helper. Code 2 is the
    // suspend kind, which the wait for T below confirms.
    const auto reply = exchangeBytes(fd, stop);
    ::close(fd);
    ASSERT_TRUE(reply && reply->result) << (reply && reply->error ? reply->error->message.toStdString() : "");
    EXPECT_EQ(ProcessControlCodec::decodeObject(*reply->result), ProcessControlOutcome::success());
    EXPECT_EQ(child.waitForState('T'), 'T');
    bool logged = false;
    for (const auto &entry : helperLog(helper.socketPath())) {
        EXPECT_FALSE(entry.message.contains(QStringLiteral(" start="))) << entry.message.toStdString();
        // The whole message must match, with uid=0 because the fixture lets root alone get this
        // far. One matching entry is enough, wherever it stands in the log.
        logged = logged || entry.message == QStringLiteral("signal=2 pid=%1 ticks=%2 uid=0 \u2192 success")
                                                .arg(child.pid())
                                                .arg(child.startTime());
    }
    EXPECT_TRUE(logged);
}

TEST_F(HelperBinary, DiagnosticsCarryTheLogEndingWithTheirOwnRequest) {
    SleepingChild child;
    // Called for the line it leaves in the log. A start time 60'000 ticks later belongs to no
    // process with this pid, so the helper answers "terminated", which is a result and not a
    // protocol error.
    result(HelperOperation::queryFiles, child.pid(), child.startTime() + 60'000);
    const auto diagnostics = core::HelperDiagnosticsCodec::decodeRemote(result(HelperOperation::fetchDiagnostics, 0, 0));
    ASSERT_TRUE(diagnostics);
    EXPECT_EQ(diagnostics->toolVersion, QString::fromLatin1(core::HelperConstants::toolVersion));
    // Start, file query and this request make three entries. The assertion also protects the index
    // below, as size() - 2 would wrap around on a shorter log.
    ASSERT_GE(diagnostics->logEntries.size(), 3u);
    EXPECT_EQ(diagnostics->logEntries.front().message, QStringLiteral("helper started version=%1").arg(QString::fromLatin1(core::HelperConstants::toolVersion)));
    EXPECT_EQ(diagnostics->logEntries.front().category, QStringLiteral("lifecycle"));
    const auto &query = diagnostics->logEntries[diagnostics->logEntries.size() - 2];
    EXPECT_EQ(query.message, QStringLiteral("files pid=%1 \u2192 terminated").arg(child.pid()));
    // The request for the log is itself the last entry, so the helper has to write that line
    // before it gathers the entries for its reply.
    EXPECT_EQ(diagnostics->logEntries.back().message, QStringLiteral("fetchDiagnostics"));
}

TEST_F(HelperBinary, OneConnectionCarriesRequestsInOrder) {
    const int fd = connectTo(helper.socketPath());
    ASSERT_GE(fd, 0);
    for (int i = 0; i < 3; ++i) {
        // The reply is awaited before the next request goes out, so the three exchanges use the
        // same descriptor one after the other.
        const auto reply = exchangeBytes(fd, requestFor(HelperOperation::ping, 0, 0).encode());
        ASSERT_TRUE(reply) << i;
        EXPECT_EQ(reply->result, core::helperPingResult());
    }
    ::close(fd);
}

// The helper is handed a listening socket that does not block, as systemd hands it to a unit with
// NonBlocking=yes (the package's unit gets one that blocks, an easier case). Idle after a ping, the helper is seen
// with every thread asleep and spends next to no processor time, whichever way it identifies its clients:
// with the peer's pidfd, without it, and without it once a reading of its listener's queue failed (the
// listener lies in another network namespace). A thread of it that spun would never let it be seen asleep.
TEST_F(HelperBinary, RestsWhileNothingConnects) {
    struct Case {
        const char *name;
        const char *binary;
        const char *without;  // what the helper goes without (QLM_HELPER_TEST_WITHOUT_PIDFD)
        HelperProcess::ListenerNetwork network;
    };
    const Case cases[] = {
        {"the installed helper", quillmoor::testing::helperBinary(), "", HelperProcess::ListenerNetwork::helpers},
        {"without the peer's pidfd", quillmoor::testing::helperTestbuildBinary(), "socket",
         HelperProcess::ListenerNetwork::helpers},
        {"without it, after a reading of the queue that failed", quillmoor::testing::helperTestbuildBinary(), "socket",
         HelperProcess::ListenerNetwork::own},
    };
    bool skipped = false;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        HelperProcess idle({std::string("QLM_HELPER_TEST_WITHOUT_PIDFD=") + c.without}, c.binary, c.network);
        // This case's helper could not be started. The remaining cases still run, and the test is
        // reported as skipped at the end.
        if (idle.pid() < 0) {
            skipped = true;
            continue;
        }
        // The answer shows that the helper is past its start-up and has served a client, so what
        // is measured afterwards is its rest.
        const auto ping = roundTrip(idle.socketPath(), requestFor(HelperOperation::ping, 0, 0));
        ASSERT_TRUE(ping && ping->result);
        EXPECT_TRUE(quillmoor::testing::seenAllAsleep(idle.pid(), 1000));
        // An idle helper spends nothing; a tenth of the stretch leaves room for a sanitizer's own threads.
        const long before = quillmoor::testing::cpuTicks(idle.pid());
        std::this_thread::sleep_for(std::chrono::seconds(1));
        // sysconf gives the clock ticks in a second. At the usual 100, the helper must use fewer
        // than 10 during the second slept.
        EXPECT_LT(quillmoor::testing::cpuTicks(idle.pid()) - before, ::sysconf(_SC_CLK_TCK) / 10);
        // A helper that had exited would also use no processor time.
        EXPECT_TRUE(idle.alive());
    }
    if (skipped) GTEST_SKIP() << "no network namespace can be made here for the listener";
}

TEST(HelperEntry, RefusesToStartWithoutAHandedOverSocket) {
    const pid_t pid = ::fork();
    // The environment is handed over explicitly. LISTEN_PID=1 names another process than this
    // child, so by systemd's convention the descriptors are not meant for it. If the exec fails,
    // the child leaves with 127, which cannot be mistaken for the expected 1, and _exit keeps it
    // from running the test program's exit handlers.
    if (pid == 0) {
        char *const argv[] = {const_cast<char *>(quillmoor::testing::helperBinary()), nullptr};
        char *const envp[] = {const_cast<char *>("LISTEN_FDS=1"), const_cast<char *>("LISTEN_PID=1"), nullptr};
        ::execve(quillmoor::testing::helperBinary(), argv, envp);
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // The exit code has a meaning only after a normal exit, so an end by a signal has to be ruled
    // out first.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
}

}  // namespace
}  // namespace quillmoor::helpertest
