// The protocol's values as both sides read them: requests, reply frames, query and control envelopes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "ActivatedSocket.h"
#include "Helper/HelperLog.h"
#include "Helper/HelperQueryCodec.h"
#include "Helper/HelperReply.h"
#include "Helper/HelperRequest.h"

namespace quillmoor::core {
namespace {

using nlohmann::json;

// Each row is used in both directions: the state and data are encoded and compared with the
// expected JSON, then that same JSON is decoded and compared with the state and data. A key added
// to or dropped from the envelope therefore has to change in these rows too.
TEST(HelperQueryCodec, EncodesOnlyTheKeysItsStateHas) {
    struct Case {
        const char *name;
        HelperQueryCodec::Files result;
        json expected;
    };
    // An empty list and no list are different things: available with zero files writes "data": [],
    // while a state with std::nullopt writes no data key. An empty reason is likewise written as
    // "" rather than left out.
    const Case cases[] = {
        {"available, no files", {CapabilityState::available(), std::vector<FileDescriptorRow>{}}, {{"stateCode", 0}, {"data", json::array()}}},
        {"notFound", {CapabilityState::notFound(), std::nullopt}, {{"stateCode", 3}}},
        {"terminated", {CapabilityState::terminated(), std::nullopt}, {{"stateCode", 4}}},
        {"restricted", {CapabilityState::restricted(QStringLiteral("protected")), std::nullopt}, {{"stateCode", 1}, {"reason", "protected"}}},
        {"helperRequired", {CapabilityState::helperRequired(QString()), std::nullopt}, {{"stateCode", 2}, {"reason", ""}}},
        {"error", {CapabilityState::error(13, QStringLiteral("denied")), std::nullopt},
         {{"stateCode", 5}, {"errorCode", 13}, {"errorMessage", "denied"}}},
        {"restricted with data", {CapabilityState::restricted(QStringLiteral("r")), std::vector<FileDescriptorRow>{{3, QStringLiteral("file"), QStringLiteral("/a")}}},
         {{"stateCode", 1}, {"reason", "r"}, {"data", json::array({{{"fd", 3}, {"kind", "file"}, {"path", "/a"}}})}}},
    };
    for (const Case &c : cases) {
        // The whole objects are compared, so a stray key fails the row just as a missing one does.
        EXPECT_EQ(HelperQueryCodec::encodeFiles(c.result), c.expected) << c.name;
        // And back: the state and the data survive the trip.
        const auto back = HelperQueryCodec::decodeFiles(c.expected);
        ASSERT_TRUE(back) << c.name;
        EXPECT_EQ(back->state, c.result.state) << c.name;
        // Both sides are optionals, so a missing list that came back as an empty one would fail
        // here.
        EXPECT_EQ(back->data, c.result.data) << c.name;
    }
}

TEST(HelperQueryCodec, DecodingFillsDefaultsAndRejectsWhatIsNoEnvelope) {
    struct Case {
        const char *text;
        // std::nullopt means the envelope must be refused as a whole, not turned into an error
        // state.
        std::optional<CapabilityState> state;
    };
    // A missing reason or message gets a default text, but one present and empty stays empty.
    // Codes outside the known ones, 9 and -3, become an error state that keeps any errorCode and
    // errorMessage sent along. Wrong types are refused, not converted: "0" is no state code, and
    // one bad row spoils the whole list. 4294967296 is 2^32, one more than 32 bits can hold, and
    // is refused rather than wrapped to 0.
    const Case cases[] = {
        {R"({"stateCode":1})", CapabilityState::restricted(QStringLiteral("restricted"))},
        {R"({"stateCode":2})", CapabilityState::helperRequired(QStringLiteral("helper required"))},
        {R"({"stateCode":2,"reason":""})", CapabilityState::helperRequired(QString())},
        {R"({"stateCode":5})", CapabilityState::error(0, QStringLiteral("error"))},
        {R"({"stateCode":9})", CapabilityState::error(0, QStringLiteral("error"))},
        {R"({"stateCode":9,"errorCode":7,"errorMessage":"x"})", CapabilityState::error(7, QStringLiteral("x"))},
        {R"({"stateCode":-3})", CapabilityState::error(0, QStringLiteral("error"))},
        {R"({"reason":"r"})", std::nullopt},
        {R"({"stateCode":5,"errorCode":-1})", std::nullopt},
        {R"({"stateCode":5,"errorCode":4294967296})", std::nullopt},
        {R"({"stateCode":"0"})", std::nullopt},
        {R"({"stateCode":0,"data":[{"fd":"x"}]})", std::nullopt},
        {R"([0])", std::nullopt},
    };
    for (const Case &c : cases) {
        const auto decoded = HelperQueryCodec::decodeFiles(json::parse(c.text));
        // Stops the test on a mismatch, so that below a decoded value implies that c.state holds
        // one to dereference.
        ASSERT_EQ(decoded.has_value(), c.state.has_value()) << c.text;
        if (decoded) {
            EXPECT_EQ(decoded->state, *c.state) << c.text;
        }
    }
}

TEST(HelperQueryCodec, AnEmptyCommandLineAndAnUnencodableThreadShareSurvive) {
    const HelperQueryCodec::Arguments empty{CapabilityState::available(), QString()};
    const auto encoded = HelperQueryCodec::encodeArguments(empty);
    ASSERT_TRUE(encoded);
    // The empty text has to be written out; without the key the reader could not tell an empty
    // command line from one that was not delivered.
    EXPECT_EQ((*encoded)["data"], "");
    const auto back = HelperQueryCodec::decodeArguments(*encoded);
    ASSERT_TRUE(back);
    // An optional without a value never equals a QString, so this also proves that the data is
    // there.
    EXPECT_EQ(back->data, QString());

    // One thread's share that JSON cannot carry must not cost the whole reply.
    ThreadInspection inspection{QStringLiteral("2 threads"),
                                {{1, std::numeric_limits<double>::quiet_NaN(), false, QStringLiteral("running")},
                                 {2, 12.5, false, QStringLiteral("sleeping")}}};
    const auto threads = HelperQueryCodec::encodeThreads({CapabilityState::available(), inspection});
    ASSERT_TRUE(threads);
    // The trip through text matters: nlohmann::json can hold a NaN in memory but dumps it as null,
    // so only the parsed text shows what the other side receives.
    const auto decoded = HelperQueryCodec::decodeThreads(json::parse(threads->dump()));
    ASSERT_TRUE(decoded && decoded->data);
    EXPECT_EQ(decoded->data->threads[0].cpuPercent, 0.0);
    // The flag went in as false; it comes back true so that the 0.0 is not taken for a measured
    // share.
    EXPECT_TRUE(decoded->data->threads[0].cpuPercentApproximate);
    EXPECT_EQ(decoded->data->threads[1], inspection.threads[1]);
}

TEST(HelperQueryCodec, DescribesStatesAsTheLogWritesThem) {
    EXPECT_EQ(HelperQueryCodec::describe(CapabilityState::available()), QStringLiteral("available"));
    EXPECT_EQ(HelperQueryCodec::describe(CapabilityState::helperRequired(QStringLiteral("protected"))),
              QStringLiteral("helperRequired(protected)"));
    EXPECT_EQ(HelperQueryCodec::describe(CapabilityState::error(13, QStringLiteral("denied"))), QStringLiteral("error(13: denied)"));
}

// Walks kAllHelperOperations, so an operation added to that list is tested without touching this
// code. The process fields are filled only for operations that name a process; the others must
// decode without them.
TEST(HelperRequest, EveryOperationTravelsWithTheFieldsItNeeds) {
    for (HelperOperation operation : kAllHelperOperations) {
        HelperRequest request;
        request.operation = operation;
        if (helperOperationNamesProcess(operation)) {
            request.pid = 4242;
            request.startTimeUnixMs = 1'700'000'000'123u;
        }
        // A negative number has to come back unchanged, so decoding alone does not rule it out as
        // a signal.
        if (operation == HelperOperation::sendProcessSignal) request.signal = -1;
        for (const bool announce : {false, true}) {
            request.announceAuthorization = announce;
            const auto decoded = HelperRequest::decode(request.encode());
            // Has to be an ASSERT: std::get on the other alternative would throw.
            ASSERT_TRUE(std::holds_alternative<HelperRequest>(decoded)) << helperOperationName(operation);
            EXPECT_EQ(std::get<HelperRequest>(decoded), request) << helperOperationName(operation);
        }
    }
}

TEST(HelperRequest, TheMillisecondsAreOptionalAndTheTicksRequired) {
    struct Case {
        const char *json;
        bool accepted;
    };
    // Optional does not mean unchecked: the fourth row has its ticks but is refused because
    // startTime is a string. The last row shows the same for the announcement flag, even on a
    // ping, which carries no process at all.
    for (const Case &c : {Case{R"({"operation":"queryFiles","pid":5,"startTimeTicks":77})", true},
                          Case{R"({"operation":"queryFiles","pid":5,"startTime":1,"startTimeTicks":77})", true},
                          Case{R"({"operation":"queryFiles","pid":5,"startTime":1})", false},
                          Case{R"({"operation":"queryFiles","pid":5,"startTime":"1","startTimeTicks":77})", false},
                          Case{R"({"operation":"ping","announceAuthorization":"yes"})", false}}) {
        const auto decoded = HelperRequest::decode(c.json);
        EXPECT_EQ(std::holds_alternative<HelperRequest>(decoded), c.accepted) << c.json;
    }
}

TEST(HelperAuthorizationNotice, RoundTripsAndIsNeverTakenForAReply) {
    const HelperAuthorizationNotice notice{129'000};
    EXPECT_EQ(HelperAuthorizationNotice::decode(notice.encode()), notice);
    // "{}" matters most here, as it is a valid reply without data. The last three come close to a
    // notice but lack the wait, name another kind of pending, or give a negative wait.
    for (const char *other : {"{}", R"({"result":{"alive":true}})", R"({"pending":"authorization"})",
                              R"({"pending":"other","waitMs":5})", R"({"pending":"authorization","waitMs":-1})"}) {
        EXPECT_FALSE(HelperAuthorizationNotice::decode(other)) << other;
    }
}

TEST(HelperRequest, NestingIsCountedOutsideStringsOnly) {
    EXPECT_TRUE(jsonNestingWithin(R"({"a":"[[[[[[[[[[[[[[[[[[[["})", 2));
    // The escaped quote does not end the string; a scan that took it for the end would count the
    // brackets after it.
    EXPECT_TRUE(jsonNestingWithin(R"({"a":"\"[[[[[[[[[[[[[[[["})", 2));
    // The depth here is 4: the outer object, two arrays and the empty inner object, which counts
    // as well. The limit is inclusive, so 3 fails and 4 passes.
    EXPECT_FALSE(jsonNestingWithin(R"({"a":[[{}]]})", 3));
    EXPECT_TRUE(jsonNestingWithin(R"({"a":[[{}]]})", 4));
}

TEST(HelperReply, ResultsNoDataAndErrorsRoundTrip) {
    const HelperReply replies[] = {
        HelperReply::ofResult(json{{"stateCode", 0}}),
        HelperReply::ofResult(std::nullopt),
        HelperReply::ofError(HelperProtocolErrorCode::notAuthorized, QStringLiteral("not authorized")),
        HelperReply::ofError(HelperProtocolErrorCode::busy, QString()),
    };
    for (const HelperReply &reply : replies) {
        EXPECT_EQ(HelperReply::decode(reply.encode()), reply) << reply.encode();
    }
    // Success without data is an empty object, so a reader must accept a reply that has neither
    // result nor error.
    EXPECT_EQ(HelperReply::ofResult(std::nullopt).encode(), "{}");
    // Each of these must yield no value rather than an exception, including the empty text and the
    // JSON cut off midway. An error name that is not known is refused too.
    for (const char *bad : {"", "[]", R"({"error":"reboot"})", R"({"error":3})", "{\"result\":"}) {
        EXPECT_FALSE(HelperReply::decode(bad)) << bad;
    }
}

// A path read from /proc need not be UTF-8: the reply that carries it still goes out, the bad byte replaced,
// and the helper's log says so.
TEST(HelperReply, TextThatIsNotUtf8IsSentReplaced) {
    // The bad byte lies further in on each run, so that this run's line is told from an earlier one's; lines of
    // other tests' connections that are still closing may come after it.
    static int run = 0;
    // On the first run the folder is "/tmp/aa", 7 bytes long, so the bad byte sits at index 7;
    // each further run moves it by one.
    const std::string folder = "/tmp/a" + std::string(static_cast<std::size_t>(++run), 'a');
    // The literal is split because a hex escape takes in every hex digit that follows, and b is
    // one.
    const HelperReply reply = HelperReply::ofResult(json{{"data", json::array({folder + "\xff" "b", "/ok"})}});
    std::string encoded;
    ASSERT_NO_THROW(encoded = reply.encode());
    const auto back = HelperReply::decode(encoded);
    ASSERT_TRUE(back && back->result) << encoded;
    // The three bytes are U+FFFD in UTF-8: one replacement for the one bad byte, with the text
    // after it and the next entry intact.
    EXPECT_EQ((*back->result)["data"], json::array({folder + "\xef\xbf\xbd" "b", "/ok"}));
    const auto log = HelperLog::recentEntries();
    // The words before the number and the colon after it keep index 7 from matching 17 or 70.
    const QString index = QStringLiteral("at index %1:").arg(folder.size());
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [&](const HelperLog::Entry &entry) {
        return entry.message.contains(QStringLiteral("not UTF-8")) && entry.message.contains(index);
    })) << index.toStdString();
}

}  // namespace
}  // namespace quillmoor::core

namespace quillmoor::helper {
namespace {

// The variables' texts and the process id are passed as arguments, so the test changes nothing in
// its own environment.
TEST(ActivatedSocket, TakesTheSocketOnlyWhenTheVariablesNameThisProcess) {
    struct Case {
        const char *pid;
        const char *fds;
        int expected;
    };
    // A count of 2 still gives descriptor 3, the first one passed under systemd's socket
    // activation. The pid must match as a whole number, so "4242x" is refused, and a null text, a
    // zero or a negative count gives -1.
    const Case cases[] = {
        {"4242", "1", 3}, {"4242", "2", 3}, {"4243", "1", -1}, {"4242", "0", -1}, {nullptr, "1", -1},
        {"4242", nullptr, -1}, {"4242x", "1", -1}, {"", "1", -1}, {"4242", "-1", -1},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(activatedSocketFd(c.pid, c.fds, 4242), c.expected) << (c.pid ? c.pid : "null") << "/" << (c.fds ? c.fds : "null");
    }
}

}  // namespace
}  // namespace quillmoor::helper
