// Who and what the real helper refuses: peers of other uids are authorised per request by polkit (a
// fake authority on a private bus), and no caller may touch pid 1, a kernel thread, the helper itself
// or a process whose start time is not the one named.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <thread>
#include <sys/socket.h>
#include <unistd.h>

#include "Helper/HelperConstants.h"
#include "Helper/HelperQueryCodec.h"
#include "Helper/HelperRemoteDiagnostics.h"
#include "Control/ProcessControlCodec.h"
#include "HelperService.h"
#include "HelperTestSupport.h"
#include "TestPaths.h"

namespace quillmoor::helpertest {
namespace {

using core::CapabilityState;
using core::HelperOperation;
using core::HelperProtocolErrorCode;
using core::HelperQueryCodec;
using core::ProcessControlOutcome;
using Answer = FakePolkit::Answer;

constexpr uid_t kOtherUid = 65534;  // nobody
const QString kInspect = QString::fromLatin1(core::HelperConstants::inspectAction);
const QString kSignal = QString::fromLatin1(core::HelperConstants::signalAction);

// What a row expects back: a query state, a signal outcome, a protocol error or a ping.
struct Expect {
    // A row sets at most one of these. check() looks at error first, then pong, state and outcome.
    // With none set, as in the diagnostics row, the test only asks for a result without an error.
    std::optional<CapabilityState::Kind> state;
    std::optional<ProcessControlOutcome::Kind> outcome;
    std::optional<HelperProtocolErrorCode> error;
    bool pong = false;
};

// Filled once the helper answers, because pids and start times exist only at run time. Start times
// are in ticks, the unit the helper compares exactly; 0 stands for a process that could not be
// read.
struct Targets {
    pid_t rootChild, otherChild, helper, helperThread, zombie;
    uint64_t rootStart, otherStart, helperStart, initStart, kthreaddStart, helperThreadStart, zombieStart;
};

// A thread of `pid` other than its leader (the helper always runs one beside its main thread).
pid_t otherThreadOf(pid_t pid) {
    // The second thread may not exist yet, so the task directory is read up to 200 times, 10 ms
    // apart, about two seconds. 0 means none appeared, which the caller asserts against.
    for (int attempt = 0; attempt < 200; ++attempt) {
        for (const auto &entry : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task")) {
            const pid_t tid = std::stoi(entry.path().filename().string());
            if (tid != pid) return tid;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return 0;
}

// The request is a function of Targets so that the table can be written as constants while the
// pids come from the running test. asksPolkit states whether the fake authority must see a call at
// all.
struct Row {
    const char *name;
    std::optional<uid_t> peerUid;  // nullopt: the test itself (root)
    Answer inspect, signal;        // the fake authority's answers
    std::function<core::HelperRequest(const Targets &)> request;
    Expect expect;
    bool asksPolkit;
};

// Tries the option on a socket pair of its own, so the answer depends on the running kernel alone
// and not on the helper. A kernel that does not know the option fails the getsockopt.
bool kernelOffersPeerPidfd() {
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return false;
    int pidfd = -1;
    socklen_t length = sizeof(pidfd);
    const bool offered = ::getsockopt(pair[0], SOL_SOCKET, 77 /* SO_PEERPIDFD */, &pidfd, &length) == 0 && pidfd >= 0;
    // A successful query installs a new descriptor in this process, which has to be closed here or
    // each call would leak one.
    if (pidfd >= 0) ::close(pidfd);
    ::close(pair[0]);
    ::close(pair[1]);
    return offered;
}

// Compares one reply with its row. A failed ASSERT here leaves this function only, so the caller's
// loop still goes on to the polkit checks of the same row.
void check(const Row &row, const std::optional<core::HelperReply> &reply) {
    ASSERT_TRUE(reply) << row.name;
    if (row.expect.error) {
        ASSERT_TRUE(reply->error) << row.name;
        EXPECT_EQ(reply->error->code, *row.expect.error) << row.name;
        return;
    }
    // From here on the row expects a result. The error's name is read only when the assertion
    // fails, that is, when there is an error to name.
    ASSERT_FALSE(reply->error) << row.name << ": " << core::helperProtocolErrorName(reply->error->code);
    ASSERT_TRUE(reply->result) << row.name;
    if (row.expect.pong) {
        EXPECT_EQ(*reply->result, core::helperPingResult()) << row.name;
    } else if (row.expect.state) {
        const auto files = HelperQueryCodec::decodeFiles(*reply->result);
        ASSERT_TRUE(files) << row.name;
        EXPECT_EQ(files->state.kind(), *row.expect.state) << row.name;
        // A refused or ended target must not leak anything: any state but available has to come
        // without data, not merely with a different label.
        if (*row.expect.state != CapabilityState::Kind::available) {
            EXPECT_FALSE(files->data) << row.name;
        }
    } else {
        const auto signal = core::ProcessControlCodec::decodeObject(*reply->result);
        ASSERT_TRUE(signal) << row.name;
        EXPECT_EQ(signal->kind(), *row.expect.outcome) << row.name;
    }
}

core::HelperRequest files(pid_t pid, uint64_t start) { return requestFor(HelperOperation::queryFiles, pid, start); }
// The 2 is the protocol's own signal value, not the Unix number: the process it reaches is
// expected in state T, and the helper's log line shows it as signal=2.
core::HelperRequest stop(pid_t pid, uint64_t start) {
    return requestFor(HelperOperation::sendProcessSignal, pid, start, 2);
}

TEST(HelperRefusals, PeersAndTargetsAsOneTable) {
    if (::geteuid() != 0) GTEST_SKIP() << "peers of another uid need root to create";
    if (!std::filesystem::exists("/usr/bin/dbus-daemon")) GTEST_SKIP() << "dbus-daemon is not installed";
    FakePolkit polkit;
    ASSERT_TRUE(polkit.ready());
    // The helper finds the fake authority through the system bus address in its environment, so
    // the machine's real polkit is never involved.
    HelperProcess helper({"DBUS_SYSTEM_BUS_ADDRESS=" + polkit.address()});
    SleepingChild rootChild;
    SleepingChild otherChild(kOtherUid);
    SleepingChild zombie;
    // Read while the child still runs. The zombie rows name it by this exact value, so their
    // refusals come from its having ended and not from a mismatched start time.
    const uint64_t zombieStart = zombie.startTime();
    // Killed but not reaped, so the pid stays taken by the zombie for the whole table and cannot
    // pass to another process.
    ASSERT_EQ(zombie.makeZombie(), 'Z');
    // The helper may still be starting; its start time is read once it answers.
    ASSERT_TRUE(roundTrip(helper.socketPath(), requestFor(HelperOperation::ping, 0, 0)));
    const pid_t helperThread = otherThreadOf(helper.pid());
    ASSERT_NE(helperThread, 0);
    // Filled by position: five pids, then seven start times in the order of the struct's fields.
    // All pids have one type and all times another, so a swapped pair would compile and aim rows
    // at the wrong process.
    const Targets t{rootChild.pid(),       otherChild.pid(),       helper.pid(),     helperThread,  zombie.pid(),
                    rootChild.startTime(), otherChild.startTime(), startTimeOf(helper.pid()), startTimeOf(1),
                    startTimeOf(2),        startTimeOf(helperThread), zombieStart};
    // In a container pid 2 may not exist; startTimeOf() then gives 0 and the kernel thread row has
    // nothing to aim at.
    const bool kernelThreadVisible = t.kthreaddStart != 0;

    using K = CapabilityState::Kind;
    using O = ProcessControlOutcome::Kind;
    using E = HelperProtocolErrorCode;
    // The rows run in this order against one helper and the same children. The root rows set both
    // answers to no and still expect service or a target refusal, which shows that root is not put
    // before polkit. Only the second row may change a process; were another row to stop or end a
    // child, the state checks after the loop would show it.
    const Row rows[] = {
        {"root queries its child", {}, Answer::no, Answer::no, [](const Targets &x) { return files(x.rootChild, x.rootStart); }, {K::available}, false},
        {"root suspends another user's process", {}, Answer::no, Answer::no, [](const Targets &x) { return stop(x.otherChild, x.otherStart); }, {{}, O::success}, false},
        {"root queries pid 1", {}, Answer::no, Answer::no, [](const Targets &x) { return files(1, x.initStart); }, {K::restricted}, false},
        {"root signals pid 1", {}, Answer::no, Answer::no, [](const Targets &x) { return stop(1, x.initStart); }, {{}, O::invalidTarget}, false},
        {"root queries a kernel thread", {}, Answer::no, Answer::no, [](const Targets &x) { return files(2, x.kthreaddStart); }, {K::restricted}, false},
        {"root signals the helper itself", {}, Answer::no, Answer::no, [](const Targets &x) { return stop(x.helper, x.helperStart); }, {{}, O::invalidTarget}, false},
        {"root queries the helper itself", {}, Answer::no, Answer::no, [](const Targets &x) { return files(x.helper, x.helperStart); }, {K::restricted}, false},
        // /proc/TID answers with the whole process's files and the thread's own start time.
        {"root queries the helper by a thread id", {}, Answer::no, Answer::no, [](const Targets &x) { return files(x.helperThread, x.helperThreadStart); }, {K::restricted}, false},
        {"root signals the helper by a thread id", {}, Answer::no, Answer::no, [](const Targets &x) { return stop(x.helperThread, x.helperThreadStart); }, {{}, O::invalidTarget}, false},
        {"root queries with a wrong start time", {}, Answer::no, Answer::no, [](const Targets &x) { return files(x.rootChild, x.rootStart + 5000); }, {K::terminated}, false},
        {"root signals with a wrong start time", {}, Answer::no, Answer::no, [](const Targets &x) { return stop(x.rootChild, x.rootStart - 5000); }, {{}, O::processNotFound}, false},
        // A pid reused within the same second differs by ticks only: exact, not within a second.
        {"root queries one tick after the start", {}, Answer::no, Answer::no, [](const Targets &x) { return files(x.rootChild, x.rootStart + 1); }, {K::terminated}, false},
        {"root signals one tick before the start", {}, Answer::no, Answer::no, [](const Targets &x) { return stop(x.rootChild, x.rootStart - 1); }, {{}, O::processNotFound}, false},
        // Ended but not reaped: nothing to show, nothing to signal.
        {"root kills a zombie", {}, Answer::no, Answer::no, [](const Targets &x) { return requestFor(HelperOperation::sendProcessSignal, x.zombie, x.zombieStart, 1); }, {{}, O::processNotFound}, false},
        {"root suspends a zombie", {}, Answer::no, Answer::no, [](const Targets &x) { return stop(x.zombie, x.zombieStart); }, {{}, O::processNotFound}, false},
        {"root queries a zombie's files", {}, Answer::no, Answer::no, [](const Targets &x) { return files(x.zombie, x.zombieStart); }, {K::terminated}, false},
        {"root queries a zombie's arguments", {}, Answer::no, Answer::no, [](const Targets &x) { return requestFor(HelperOperation::queryArguments, x.zombie, x.zombieStart); }, {K::terminated}, false},
        {"root asks for an unknown operation", {}, Answer::no, Answer::no, [](const Targets &) { core::HelperRequest r; r.operation = static_cast<HelperOperation>(200); return r; }, {{}, {}, E::unknownOperation}, false},
        {"other uid pings without asking polkit", kOtherUid, Answer::no, Answer::no, [](const Targets &) { return requestFor(HelperOperation::ping, 0, 0); }, {{}, {}, {}, true}, false},
        {"other uid, polkit yes", kOtherUid, Answer::yes, Answer::no, [](const Targets &x) { return files(x.rootChild, x.rootStart); }, {K::available}, true},
        {"other uid, polkit no", kOtherUid, Answer::no, Answer::no, [](const Targets &x) { return files(x.rootChild, x.rootStart); }, {{}, {}, E::notAuthorized}, true},
        {"other uid, polkit challenge", kOtherUid, Answer::challenge, Answer::challenge, [](const Targets &x) { return files(x.rootChild, x.rootStart); }, {{}, {}, E::authenticationRequired}, true},
        {"same uid as the target, polkit no", kOtherUid, Answer::no, Answer::no, [](const Targets &x) { return stop(x.otherChild, x.otherStart); }, {{}, {}, E::notAuthorized}, true},
        {"other uid may inspect but not signal", kOtherUid, Answer::yes, Answer::no, [](const Targets &x) { return stop(x.rootChild, x.rootStart); }, {{}, {}, E::notAuthorized}, true},
        {"other uid, polkit yes, diagnostics", kOtherUid, Answer::yes, Answer::no, [](const Targets &) { return requestFor(HelperOperation::fetchDiagnostics, 0, 0); }, {}, true},
    };
    for (const Row &row : rows) {
        // The row is recognised by its name, so renaming it without the words "kernel thread"
        // would make it run where pid 2 cannot be seen.
        if (!kernelThreadVisible && std::string(row.name).find("kernel thread") != std::string::npos) {
            std::cout << "[  SKIPPED ] " << row.name << ": no kernel thread is visible here\n";
            continue;
        }
        // The authority keeps its answers between requests, so both are set anew for each row;
        // otherwise a row would inherit those of the one before.
        polkit.answer(kInspect, row.inspect);
        polkit.answer(kSignal, row.signal);
        // Recorded calls pile up over the whole table, so each row is judged by the difference and
        // not by the total.
        const std::size_t callsBefore = polkit.calls().size();
        pid_t clientPid = 0;
        const core::HelperRequest request = row.request(t);
        // A peer of another uid is a forked child, whose pid comes back in clientPid. Root rows
        // connect from this process and leave clientPid at 0, which is not looked at for them.
        const auto reply = row.peerUid ? roundTripAsUid(*row.peerUid, helper.socketPath(), request, &clientPid)
                                       : roundTrip(helper.socketPath(), request);
        if (row.expect.state || row.expect.outcome || row.expect.error || row.expect.pong) {
            check(row, reply);
        } else {
            ASSERT_TRUE(reply && reply->result && !reply->error) << row.name;
        }
        // polkit is asked first whether it would agree without asking the user; only its challenge leads
        // to a second question that lets the user's agent ask for a password.
        const Answer answered = request.operation == HelperOperation::sendProcessSignal ? row.signal : row.inspect;
        // Signals are judged by the signal action and every other operation by the inspect action.
        // With challenge for both, files() leads to two calls; yes or no leads to one; a root row
        // or a ping to none.
        const std::size_t asked = row.asksPolkit ? (answered == Answer::challenge ? 2 : 1) : 0;
        const auto calls = polkit.calls();
        // This has to end the test when it fails: with no new call recorded, calls.back() below
        // would read an older row's call or an empty list.
        ASSERT_EQ(calls.size(), callsBefore + asked) << row.name;
        if (row.asksPolkit) {
            const auto &call = calls.back();
            EXPECT_EQ(call.subjectKind, QStringLiteral("unix-process")) << row.name;
            // The subject must be the connecting client. If the helper named itself or the target
            // process here, polkit would judge the wrong one.
            EXPECT_EQ(call.pid, static_cast<uint32_t>(clientPid)) << row.name;
            EXPECT_EQ(call.uid, static_cast<int32_t>(kOtherUid)) << row.name;
            // Polkit uses the start time to tell the client from a later process with the same
            // pid, so the helper must have filled it in.
            EXPECT_NE(call.startTime, 0u) << row.name;
            // The kernel offers the peer's pidfd here: the subject carries it, and it names the client.
            if (kernelOffersPeerPidfd()) {
                EXPECT_EQ(call.pidfdPid, clientPid) << row.name;
            }
            EXPECT_EQ(call.flags, asked == 2 ? 1u : 0u) << row.name;  // 1: the user's agent may ask for a password
            EXPECT_EQ(call.action, request.operation == HelperOperation::sendProcessSignal ? kSignal : kInspect) << row.name;
        }
    }
    // Refusals are logged with the peer's uid and executable; signals with the requester and the target.
    const auto diagnostics = roundTrip(helper.socketPath(), requestFor(HelperOperation::fetchDiagnostics, 0, 0));
    ASSERT_TRUE(diagnostics && diagnostics->result);
    const auto log = core::HelperDiagnosticsCodec::decodeRemote(*diagnostics->result);
    ASSERT_TRUE(log);
    // Counts the refusals that the table provoked. The log is fetched from the helper itself, over
    // the same socket and as root.
    int rejected = 0;
    bool suspendLogged = false;
    for (const auto &entry : log->logEntries) {
        if (entry.message.startsWith(QStringLiteral("rejected connection: uid=65534 pid="))) {
            EXPECT_EQ(entry.level, core::HelperLog::Level::warning);
            EXPECT_TRUE(entry.message.contains(QStringLiteral(" exe=/"))) << entry.message.toStdString();
            ++rejected;
        }
        // The logged line has to match as a whole: signal 2, the pid and ticks of otherChild, and
        // uid=0 for root as the requester. The ticks are those the request named.
        suspendLogged = suspendLogged || entry.message == QStringLiteral("signal=2 pid=%1 ticks=%2 uid=0 \u2192 success")
                                                              .arg(t.otherChild)
                                                              .arg(t.otherStart);
    }
    // The four are the rows that end in notAuthorized or authenticationRequired: polkit no, polkit
    // challenge, the same uid as the target, and inspect allowed but not signal. Root's refused
    // targets do not count, as the peer itself was accepted. Another refused row in the table
    // raises this number.
    EXPECT_EQ(rejected, 4);
    EXPECT_TRUE(suspendLogged);
    // Only the root row suspended anything; the rest left both children alone.
    EXPECT_EQ(otherChild.waitForState('T'), 'T');
    // Several rows aim a signal at rootChild, with a wrong start time or without permission. Had
    // one got through, the child would be stopped and not asleep.
    EXPECT_EQ(rootChild.state(), 'S');
    // Two rows aimed a signal at the helper, by its pid and by a thread id, so it has to be
    // running still.
    EXPECT_TRUE(helper.alive());
}

// An unreachable authority must count as a no. The peer still gets a proper error reply and not a
// dropped connection or a served request.
TEST(HelperRefusals, WithoutAnAuthorityOtherUsersAreRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "a peer of another uid needs root to create";
    // Nothing exists at this bus path, so the helper cannot reach any authority, not even the
    // machine's own.
    HelperProcess helper({"DBUS_SYSTEM_BUS_ADDRESS=unix:path=/nonexistent/quillmoor-test-bus"});
    SleepingChild child;
    const auto reply = roundTripAsUid(kOtherUid, helper.socketPath(), files(child.pid(), child.startTime()));
    ASSERT_TRUE(reply);
    ASSERT_TRUE(reply->error);
    EXPECT_EQ(reply->error->code, HelperProtocolErrorCode::notAuthorized);
}

TEST(HelperRefusals, TheTestVariantAloneSkipsAuthorisationOnRequest) {
    if (::geteuid() != 0) GTEST_SKIP() << "a peer of another uid needs root to create";
    SleepingChild child;
    const std::string noBus = "DBUS_SYSTEM_BUS_ADDRESS=unix:path=/nonexistent/quillmoor-test-bus";
    // served tells whether the other uid's query is answered without an error although no bus can
    // be reached.
    struct Case {
        const char *binary;
        const char *skip;
        bool served;
    };
    // Only the test variant with exactly "1" serves. "true" and "0" show that the variable's mere
    // presence is not enough, and the last case that the ordinary helper ignores even "1".
    for (const Case &c : {Case{quillmoor::testing::helperTestbuildBinary(), "1", true}, Case{quillmoor::testing::helperTestbuildBinary(), "true", false},
                          Case{quillmoor::testing::helperTestbuildBinary(), "0", false}, Case{quillmoor::testing::helperBinary(), "1", false}}) {
        // The environment is read by a fresh helper in each round; the one before is killed at the
        // end of its round, while the sleeping child serves all four.
        HelperProcess helper({noBus, std::string("QLM_SKIP_HELPER_CLIENT_VALIDATION=") + c.skip}, c.binary);
        const auto reply = roundTripAsUid(kOtherUid, helper.socketPath(), files(child.pid(), child.startTime()));
        ASSERT_TRUE(reply) << c.binary << " " << c.skip;
        EXPECT_EQ(!reply->error.has_value(), c.served) << c.binary << " " << c.skip;
    }
}

}  // namespace
}  // namespace quillmoor::helpertest
