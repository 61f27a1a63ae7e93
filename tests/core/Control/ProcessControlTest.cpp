/*
 * Sends real signals to forked children, then checks how a request is routed and how its outcome
 * travels as JSON. The first group goes through ProcessControl::perform and reads the effect back
 * from /proc or from the wait status. The service group swaps the local sender and the helper for
 * recorders, so routing is judged by result and call counts, apart from one run against a real
 * child. The codec group needs no process: it turns outcomes into envelopes, log text and back,
 * and maps native signal codes to outcomes.
 */
#include "Control/ProcessControl.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

#include "ChildProcess.h"
#include "Control/ProcessControlCodec.h"
#include "Control/ProcessControlService.h"
#include "Inspection/InspectorTexts.h"
#include "qlm/qlm_control.h"

namespace quillmoor::core {
namespace {

using testing::ChildProcess;
using Kind = ProcessControlOutcome::Kind;

// The status is fixed at sleeping because these tests vary only the identity and the owner.
ProcessSummary summaryOf(const ProcessIdentity &identity, uint32_t uid) {
    return ProcessSummary::make({.identity = identity, .uid = uid, .status = ProcessStatus::sleeping});
}

// A successful perform says the signal was sent, not that the child has changed state yet, so each
// step polls /proc before the next one. Resuming before the stop has shown would leave the 'T'
// check nothing to see.
TEST(ProcessControl, SignalsReachTheChosenChildAndItsStateFollows) {
    ChildProcess child(testing::sleepForever);
    // Taken once and kept: identity() parses /proc/PID/stat, and after the reap that file is gone,
    // so std::stoull would throw on an empty field. The last check needs the old identity.
    const ProcessIdentity identity = child.identity();
    EXPECT_EQ(ProcessControl::perform(ProcessControlSignalKind::suspend, identity), ProcessControlOutcome::success());
    EXPECT_EQ(child.waitForState('T'), 'T');
    EXPECT_EQ(ProcessControl::perform(ProcessControlSignalKind::resume, identity), ProcessControlOutcome::success());
    // The child sits in pause(), an interruptible sleep, hence 'S' and not 'R' once it continues.
    EXPECT_EQ(child.waitForState('S'), 'S');
    EXPECT_EQ(ProcessControl::perform(ProcessControlSignalKind::terminate, identity), ProcessControlOutcome::success());
    // The reap has to come before the last perform. Until then the dead child is a zombie that
    // still holds its pid and its /proc entry.
    const int status = child.reap();
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
    // Gone: the same identity names nobody now.
    EXPECT_EQ(ProcessControl::perform(ProcessControlSignalKind::forceTerminate, identity),
              ProcessControlOutcome::processNotFound());
}

TEST(ProcessControl, ForceTerminateKills) {
    ChildProcess child(testing::sleepForever);
    EXPECT_EQ(ProcessControl::perform(ProcessControlSignalKind::forceTerminate, child.identity()),
              ProcessControlOutcome::success());
    const int status = child.reap();
    ASSERT_TRUE(WIFSIGNALED(status));
    // SIGTERM would end this child just as well, so only the signal number in the wait status
    // tells a forced kill from a polite one.
    EXPECT_EQ(WTERMSIG(status), SIGKILL);
}

TEST(ProcessControl, AWrongStartTimeIsNotFoundAndTheChildLives) {
    ChildProcess child(testing::sleepForever);
    const ProcessIdentity live = child.identity();
    // A pid reused a tick later is another process, whatever the milliseconds say; an identity without
    // ticks (read from a document) cannot be checked and is not signalled.
    for (const int64_t ticksOff : {-1, 1, 100, -6000}) {
        // Only the ticks move, while the milliseconds stay equal to the live ones. A comparison by
        // milliseconds alone would therefore match and kill the child.
        ProcessIdentity stale = live;
        // The sum is done in signed arithmetic because two of the offsets are negative. With live
        // ticks of 500000, for example, -6000 gives 494000.
        stale.startTimeTicks = static_cast<uint64_t>(static_cast<int64_t>(live.startTimeTicks) + ticksOff);
        EXPECT_EQ(ProcessControl::perform(ProcessControlSignalKind::forceTerminate, stale),
                  ProcessControlOutcome::processNotFound())
            << ticksOff;
    }
    EXPECT_EQ(ProcessControl::perform(ProcessControlSignalKind::forceTerminate, {live.pid, live.startTimeUnixMs}),
              ProcessControlOutcome::processNotFound());
    // A child killed by one of the calls above would be an unreaped zombie here, and waitForState
    // would give up after 200 polls of 10 ms and return 'Z'.
    EXPECT_EQ(child.waitForState('S'), 'S');
}

// To kill(), pid 0 means the caller's whole process group and -1 means everything the caller may
// signal, while pid 1 is init. The identities carry no ticks, which alone would give
// processNotFound as in the test above, so invalidTarget shows that the pid is judged first.
TEST(ProcessControl, PidsBelowTwoAreNeverSignalled) {
    for (int32_t pid : {1, 0, -1}) {
        EXPECT_EQ(ProcessControl::perform(ProcessControlSignalKind::forceTerminate, {pid, 1000}),
                  ProcessControlOutcome::invalidTarget())
            << pid;
    }
}

TEST(ProcessControl, KindsMapToHostSignalsAndActions) {
    EXPECT_EQ(posixSignal(ProcessControlSignalKind::terminate), SIGTERM);
    EXPECT_EQ(posixSignal(ProcessControlSignalKind::forceTerminate), SIGKILL);
    EXPECT_EQ(posixSignal(ProcessControlSignalKind::suspend), SIGSTOP);
    EXPECT_EQ(posixSignal(ProcessControlSignalKind::resume), SIGCONT);
    EXPECT_EQ(signalKindFrom(ProcessContextAction::resume), ProcessControlSignalKind::resume);
    EXPECT_EQ(signalKindFrom(ProcessContextAction::quit), ProcessControlSignalKind::terminate);
    // Sampling is a menu action without a signal, so callers must be ready for an empty kind.
    EXPECT_EQ(signalKindFrom(ProcessContextAction::sample), std::nullopt);
    EXPECT_EQ(signalKindFromRaw(3), ProcessControlSignalKind::resume);
    // Raw numbers come from outside the enum's type: 3 is still a kind, while 4 and -1 lie just
    // past the ends and give nothing instead of an invalid enum value.
    EXPECT_EQ(signalKindFromRaw(4), std::nullopt);
    EXPECT_EQ(signalKindFromRaw(-1), std::nullopt);
}

TEST(ProcessControl, ErrorMessages) {
    EXPECT_TRUE(ProcessControlOutcome::success().localizedErrorMessage().isEmpty());
    EXPECT_EQ(ProcessControlOutcome::processNotFound().localizedErrorMessage(), inspectorText("processControl.error.notFound"));
    // A failed outcome shows the text it carries, whereas processNotFound takes its text from the
    // inspector's table.
    EXPECT_EQ(ProcessControlOutcome::failed(5, QStringLiteral("I/O error")).localizedErrorMessage(), QStringLiteral("I/O error"));
}

// The service's decision, with the local sender and the helper replaced by recorders.
TEST(ProcessControlService, ChoosesLocalOrHelper) {
    constexpr uint32_t me = 1000;
    constexpr uint32_t other = 2000;
    const auto ok = ProcessControlOutcome::success();
    const auto denied = ProcessControlOutcome::permissionDenied();
    const auto gone = ProcessControlOutcome::processNotFound();
    // `local` and `helper` are the answers the recorders give if they are called. The two counts
    // and `result` are what the service must make of them.
    struct Case {
        const char *name;
        uint32_t owner;
        bool canSignalAny;
        ProcessControlOutcome local;
        bool reachable;
        ProcessControlOutcome helper;
        int localCalls, helperCalls;
        ProcessControlServiceResult result;
    };
    // The local sender goes first when the owner is the caller or the caller may signal anyone;
    // otherwise it is not tried. Only permissionDenied moves a local attempt on to the helper, so
    // "own process already ended" stops at one local call although the helper is reachable. Where
    // the helper is needed but away, the result is helperRequired with no helper call. A helper's
    // own refusal is final and comes back as failed(denied).
    const Case cases[] = {
        {"own process", me, false, ok, false, ok, 1, 0, ProcessControlServiceResult::success()},
        {"own process refused, helper answers", me, false, denied, true, ok, 1, 1, ProcessControlServiceResult::success()},
        {"own process refused, helper away", me, false, denied, false, ok, 1, 0,
         ProcessControlServiceResult::helperRequired()},
        {"own process already ended", me, false, gone, true, ok, 1, 0, ProcessControlServiceResult::failed(gone)},
        {"other user, helper away", other, false, ok, false, ok, 0, 0, ProcessControlServiceResult::helperRequired()},
        {"other user, helper refuses", other, false, ok, true, denied, 0, 1,
         ProcessControlServiceResult::failed(denied)},
        {"other user, helper fails", other, false, ok, true, ProcessControlOutcome::failed(0, QStringLiteral("helper unavailable")),
         0, 1, ProcessControlServiceResult::failed(ProcessControlOutcome::failed(0, QStringLiteral("helper unavailable")))},
        {"other user, we may signal anyone", other, true, ok, false, ok, 1, 0, ProcessControlServiceResult::success()},
        {"other user, we may signal anyone but are refused", other, true, denied, true, ok, 1, 1,
         ProcessControlServiceResult::success()},
    };
    for (const Case &c : cases) {
        // The recorders capture these by reference, so they are declared anew for each case and
        // counts don't carry over.
        int localCalls = 0;
        int helperCalls = 0;
        ProcessIdentity seenByHelper;
        ProcessControlService::Environment env{me, c.canSignalAny, [&](ProcessControlSignalKind, const ProcessIdentity &) {
                                                   ++localCalls;
                                                   return c.local;
                                               }};
        const ProcessControlService::Sender helper = [&](ProcessControlSignalKind, const ProcessIdentity &identity) {
            ++helperCalls;
            seenByHelper = identity;
            return c.helper;
        };
        // Nothing is signalled under this pid, since both senders are recorders. The number only
        // has to be a valid target that can be recognised in seenByHelper.
        const ProcessSummary target = summaryOf({4242, 77'000}, c.owner);
        const auto result = ProcessControlService::performBlocking(ProcessControlSignalKind::terminate, target,
                                                                   {true, c.reachable}, helper, env);
        EXPECT_EQ(result, c.result) << c.name;
        EXPECT_EQ(localCalls, c.localCalls) << c.name;
        EXPECT_EQ(helperCalls, c.helperCalls) << c.name;
        // In rows that stop before the helper, seenByHelper is still a default identity and there
        // is nothing to compare.
        if (helperCalls > 0) {
            EXPECT_EQ(seenByHelper, target.identity) << c.name << ": the helper gets the whole identity";
        }
    }
}

// The hint foretells the route that performBlocking takes, before anything is sent. The caller is
// uid 1000 and the other process belongs to uid 0. The optional last argument plays the part of
// canSignalAny: with it, another user's process counts as local even with the helper away.
TEST(ProcessControlService, HintsAndElevation) {
    const ProcessSummary mine = summaryOf({10, 1}, 1000);
    const ProcessSummary theirs = summaryOf({11, 1}, 0);
    EXPECT_EQ(ProcessControlService::elevationHint(mine, {false, false}, 1000), ProcessControlElevationHint::localExpected);
    EXPECT_EQ(ProcessControlService::elevationHint(theirs, {true, true}, 1000), ProcessControlElevationHint::willUseHelper);
    EXPECT_EQ(ProcessControlService::elevationHint(theirs, {true, false}, 1000),
              ProcessControlElevationHint::helperRequiredFirst);
    EXPECT_EQ(ProcessControlService::elevationHint(theirs, {false, false}, 1000, true),
              ProcessControlElevationHint::localExpected);
}

TEST(ProcessControlService, SuspendsARealChildOffTheCallersThread) {
    ChildProcess child(testing::sleepForever);
    // Owned by the effective uid, the child is served by the local route, so the call below can
    // leave its last argument empty.
    const ProcessSummary target = summaryOf(child.identity(), static_cast<uint32_t>(::geteuid()));
    QFuture<ProcessControlServiceResult> future =
        ProcessControlService::perform(ProcessControlSignalKind::suspend, target, {false, false}, {});
    future.waitForFinished();
    EXPECT_EQ(future.result(), ProcessControlServiceResult::success());
    // The finished future only proves that the signal was accepted; the stop itself may show in
    // /proc a moment later.
    EXPECT_EQ(child.waitForState('T'), 'T');
}

TEST(ProcessControlCodec, EnvelopeRoundTripsAndRejectsNonsense) {
    // Outcomes without details encode to the code alone, byte for byte. The failed case below is
    // checked by substrings, which leaves the order of its keys open.
    EXPECT_EQ(ProcessControlCodec::encode(ProcessControlOutcome::success()), QByteArray(R"({"outcomeCode":0})"));
    EXPECT_EQ(ProcessControlCodec::encode(ProcessControlOutcome::permissionDenied()), QByteArray(R"({"outcomeCode":1})"));
    const auto failed = ProcessControlOutcome::failed(-5, QStringLiteral("Input/output error"));
    const auto bytes = ProcessControlCodec::encode(failed);
    ASSERT_TRUE(bytes);
    EXPECT_TRUE(bytes->contains("\"errorCode\":-5") && bytes->contains("\"errorMessage\""));
    EXPECT_EQ(ProcessControlCodec::decode(*bytes), failed);

    const auto invalid = ProcessControlOutcome::failed(0, QStringLiteral("invalid helper response"));
    struct Case {
        const char *json;
        std::optional<ProcessControlOutcome> outcome;
    };
    // Two kinds of bad input are kept apart. A whole-number code outside the known range still
    // decodes, to the "invalid helper response" failure, while a wrong shape or type yields no
    // outcome. 4294967296 is 2 to the 32nd: cut to 32 bits it would pass as error 0, so it is
    // rejected. Missing or null details of code 4 become 0 and "unknown error", and unknown keys
    // are ignored.
    const Case cases[] = {
        {R"({"outcomeCode":2})", ProcessControlOutcome::processNotFound()},
        {R"({"outcomeCode":3,"extra":true})", ProcessControlOutcome::invalidTarget()},
        {R"({"outcomeCode":4})", ProcessControlOutcome::failed(0, QStringLiteral("unknown error"))},
        {R"({"outcomeCode":4,"errorCode":null,"errorMessage":null})", ProcessControlOutcome::failed(0, QStringLiteral("unknown error"))},
        {R"({"outcomeCode":9})", invalid},
        {R"({"outcomeCode":-1})", invalid},
        {R"({})", std::nullopt},
        {R"({"outcomeCode":"0"})", std::nullopt},
        {R"({"outcomeCode":4,"errorCode":4294967296})", std::nullopt},
        {R"({"outcomeCode":4,"errorMessage":7})", std::nullopt},
        {R"([0])", std::nullopt},
        {"not json", std::nullopt},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ProcessControlCodec::decode(QByteArray(c.json)), c.outcome) << c.json;
    }
}

TEST(ProcessControlCodec, TheHelpersReplyObjectTravelsBothWays) {
    using nlohmann::json;
    // Each row is used in both directions, and `logText` is what describe() gives. Only a failed
    // outcome adds its error number and message there.
    struct Case {
        ProcessControlOutcome outcome;
        json envelope;
        const char *logText;
    };
    const Case cases[] = {
        {ProcessControlOutcome::success(), {{"outcomeCode", 0}}, "success"},
        {ProcessControlOutcome::permissionDenied(), {{"outcomeCode", 1}}, "permissionDenied"},
        {ProcessControlOutcome::processNotFound(), {{"outcomeCode", 2}}, "processNotFound"},
        {ProcessControlOutcome::invalidTarget(), {{"outcomeCode", 3}}, "invalidTarget"},
        {ProcessControlOutcome::failed(5, QStringLiteral("Input/output error")),
         {{"outcomeCode", 4}, {"errorCode", 5}, {"errorMessage", "Input/output error"}}, "failed(5: Input/output error)"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ProcessControlCodec::encodeObject(c.outcome), c.envelope) << c.envelope.dump();
        EXPECT_EQ(ProcessControlCodec::decodeObject(c.envelope), c.outcome) << c.envelope.dump();
        EXPECT_EQ(ProcessControlCodec::describe(c.outcome), QString::fromLatin1(c.logText));
    }
    // An object without outcomeCode and an array both have no outcome, matching what decode() does
    // with the same shapes in text form.
    EXPECT_FALSE(ProcessControlCodec::decodeObject(json{{"errorCode", 1}}));
    EXPECT_FALSE(ProcessControlCodec::decodeObject(json::array({0})));
}

// The native code picks the outcome, and the errno beside it survives only in the failed row, as
// number and system text. ESRCH and EPERM leave no trace in the outcomes expected for their rows.
TEST(ProcessControlCodec, MapsTheSignalPathsOutcomes) {
    struct Case {
        uint32_t native;
        int32_t error;
        ProcessControlOutcome expected;
    };
    const Case cases[] = {
        {QLM_SIGNAL_SENT, 0, ProcessControlOutcome::success()},
        {QLM_SIGNAL_NOT_FOUND, ESRCH, ProcessControlOutcome::processNotFound()},
        {QLM_SIGNAL_PERMISSION_DENIED, EPERM, ProcessControlOutcome::permissionDenied()},
        {QLM_SIGNAL_INVALID, 0, ProcessControlOutcome::invalidTarget()},
        // The tests run in the C.UTF-8 locale, whose text for EIO is this.
        {QLM_SIGNAL_FAILED, EIO, ProcessControlOutcome::failed(EIO, QStringLiteral("Input/output error"))},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ProcessControlCodec::fromNative(c.native, c.error), c.expected) << c.native;
    }
}

}  // namespace
}  // namespace quillmoor::core
