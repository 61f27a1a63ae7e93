/*
 * Checks how EngineInspectorQuerier combines three sources for a chosen process row: the local
 * queries, the privileged helper and the package reader. A fetch asks locally first, turns to the
 * helper only for answers the helper may replace, and compares the start time of the pid with the
 * row's so that another process's data is never shown. Fixture wires the querier to scripted
 * doubles, and each test changes their public members before fetching and reads their counters
 * afterwards. DefaultInspectorQuerier, which gives placeholder answers without calling the helper,
 * is covered at the end.
 */
#include "Inspection/EngineInspectorQuerier.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "FakeHelper.h"
#include "Inspection/DefaultInspectorQuerier.h"
#include "Inspection/InspectorTexts.h"

namespace quillmoor::core {
namespace {

using testing::FakeHelper;
using Kind = CapabilityState::Kind;

// Every local query answers with one state; available ones carry recognisable data.
class ScriptedLocal final : public LocalDetailQuerying {
public:
    // Shared by files, network and threads. Security and arguments have states of their own, so
    // that an overview can meet one that works and one that does not.
    CapabilityState state = CapabilityState::available();
    CapabilityState securityState = CapabilityState::available();
    CapabilityState argumentsState = CapabilityState::available();
    QString architecture = QStringLiteral("x86_64");
    mutable std::atomic<int> calls{0};

    CapabilityResult<std::vector<FileDescriptorRow>> queryFiles(int32_t) const override {
        // The path differs from the helper's "/helper/file", which lets a test tell whose answer
        // came through.
        return answer(state, std::vector<FileDescriptorRow>{{1, QStringLiteral("file"), QStringLiteral("/local/file")}});
    }
    CapabilityResult<std::vector<NetworkEndpointRow>> queryNetwork(int32_t) const override {
        return answer(state, std::vector<NetworkEndpointRow>{});
    }
    CapabilityResult<ThreadInspection> queryThreads(int32_t) const override {
        return answer(state, ThreadInspection{QStringLiteral("local threads"), {}});
    }
    CapabilityResult<SecurityDetail> querySecurity(int32_t) const override {
        SecurityDetail d;
        // "unsigned" and x86_64 are the local marks; the fake helper says "signed" and arm64.
        d.signingStatus = QStringLiteral("unsigned");
        d.architecture = architecture;
        return answer(securityState, d);
    }
    CapabilityResult<QString> queryArguments(int32_t) const override {
        // Padded with blanks so that the overview test can see them trimmed.
        return answer(argumentsState, QStringLiteral("  editor --file a.txt  "));
    }

private:
    template <class T>
    CapabilityResult<T> answer(const CapabilityState &s, T data) const {
        // Counted before the state is looked at, so refused queries count as well. Data goes out
        // only with an available state.
        ++calls;
        if (s.isAvailable()) return {s, std::move(data)};
        return {s, std::nullopt};
    }
};

class FixedSigning final : public SigningInformationSource {
public:
    mutable std::vector<std::pair<QString, int32_t>> asked;  // path and pid of each read
    // Runs inside read, after the call has been noted, so that a test can change the process's
    // fate in the middle of a package read.
    std::function<void()> whileReading;
    SigningInformation read(const QString &executablePath, int32_t pid) const override {
        asked.emplace_back(executablePath, pid);
        if (whileReading) whileReading();
        SigningInformation info;
        info.package = QStringLiteral("editor");
        info.version = QStringLiteral("1.0");
        info.fromPackage = true;
        info.originKnown = true;
        return info;
    }
};

// Rows and the default live answer share this start time, which is what makes a row's process
// count as still running.
constexpr uint64_t kRowStart = 9000;

// The default uid of 1000 makes the row an ordinary user's; the placeholder test passes 0 for a
// process owned by root.
ProcessSummary row(int32_t pid, uint32_t uid = 1000) {
    return ProcessSummary::make({.identity = {pid, kRowStart}, .uid = uid, .status = ProcessStatus::sleeping,
                                 .name = QStringLiteral("editor"), .executablePath = QStringLiteral("/usr/bin/editor")});
}

// What /proc says each pid's start time is, call after call; the last answer repeats. By default the
// rows' processes are still there.
struct LiveStartTimes {
    // Must hold at least one entry, because read takes the last one once the calls outnumber the
    // answers.
    std::vector<std::optional<uint64_t>> answers{kRowStart};
    std::vector<int32_t> askedPids;

    std::optional<uint64_t> read(int32_t pid) {
        askedPids.push_back(pid);
        // The pid has just been added, so the first call gives index 0. With two answers, calls
        // one, two and three give entries 0, 1 and 1.
        return answers[std::min(askedPids.size(), answers.size()) - 1];
    }
    ProcessStartTimeReader reader() {
        // Captures this, so the object must stay where it is and outlive the querier. In return,
        // answers changed after the querier was built still take effect.
        return [this](int32_t pid) { return read(pid); };
    }
};

// The order of the members matters: they are built from top to bottom, and signing refers to
// source while querier uses all those above it. Destruction runs the other way, so the querier
// goes first.
struct Fixture {
    ScriptedLocal local;
    FixedSigning source;
    CodeSigningReader signing{source};
    LiveStartTimes startTimes;
    // Shared with the querier, which leaves the test able to script the helper and read its
    // counters after handing it over.
    std::shared_ptr<FakeHelper> helper = std::make_shared<FakeHelper>();
    // The directory does not exist, so a real process that happens to have pid 10 or 321 cannot
    // lend its data to a test.
    EngineInspectorQuerier querier{helper, local, signing, QStringLiteral("/nonexistent-proc"), startTimes.reader()};
};

// Helper required and restricted are the two local states the helper may replace, and then its
// answer is taken even if it is an error or not found. Available, not found, terminated and error
// stay local, as does everything while the helper is unreachable.
TEST(EngineInspectorQuerier, LocalFirstAsksTheHelperOnlyWhenItsAnswerIsTaken) {
    struct Case {
        const char *name;
        CapabilityState local;
        bool reachable;
        CapabilityState helperAnswer;
        int helperCalls;
        QString expectedPath;  // the files tab's first row, or empty for no data
        Kind expectedKind;
    };
    // The reason text only has to be present; the cases compare kinds and paths.
    const CapabilityState helperRequired = CapabilityState::helperRequired(QStringLiteral("protected"));
    const Case cases[] = {
        {"available locally", CapabilityState::available(), true, CapabilityState::available(), 0,
         QStringLiteral("/local/file"), Kind::available},
        {"helper required, helper answers", helperRequired, true, CapabilityState::available(), 1,
         QStringLiteral("/helper/file"), Kind::available},
        {"restricted, helper answers", CapabilityState::restricted(QStringLiteral("r")), true, CapabilityState::available(),
         1, QStringLiteral("/helper/file"), Kind::available},
        {"helper's error replaces the local answer", helperRequired, true,
         CapabilityState::error(0, QStringLiteral("helper timed out")), 1, {}, Kind::error},
        {"helper's not found is taken", helperRequired, true, CapabilityState::notFound(), 1, {}, Kind::notFound},
        {"helper away", helperRequired, false, CapabilityState::available(), 0, {}, Kind::helperRequired},
        {"not found locally", CapabilityState::notFound(), true, CapabilityState::available(), 0, {}, Kind::notFound},
        {"terminated locally", CapabilityState::terminated(), true, CapabilityState::available(), 0, {}, Kind::terminated},
        {"engine error", CapabilityState::error(7, QStringLiteral("query failed")), true, CapabilityState::available(), 0,
         {}, Kind::error},
    };
    for (const Case &c : cases) {
        Fixture f;
        f.local.state = c.local;
        f.helper->reachable = c.reachable;
        f.helper->answer = c.helperAnswer;
        const auto files = f.querier.fetchFiles(row(321));
        EXPECT_EQ(files.state.kind(), c.expectedKind) << c.name;
        // Missing data and an empty list both turn into an empty path, which is what the cases
        // without data expect.
        EXPECT_EQ(files.data && !files.data->empty() ? files.data->front().path : QString(), c.expectedPath) << c.name;
        EXPECT_EQ(f.helper->calls.load(), c.helperCalls) << c.name;
        // Runs once for each recorded call, so not at all where the case expects none. The helper
        // gets the start time along with the pid, which lets it notice a pid that has changed
        // hands.
        for (size_t i = 0; i < f.helper->timeouts.size(); ++i) {
            EXPECT_EQ(f.helper->timeouts[i], kHelperCallTimeout) << c.name;
            EXPECT_EQ(f.helper->identities[i], (ProcessIdentity{321, kRowStart})) << c.name;
        }
    }
}

TEST(EngineInspectorQuerier, WithoutAnElevatedInterfaceTheLocalAnswerStays) {
    ScriptedLocal local;
    local.state = CapabilityState::helperRequired(QStringLiteral("protected"));
    LiveStartTimes startTimes;
    // StatusOnlyHelper claims to be installed and reachable but has no query methods, so the
    // querier has to find that out and keep the local "helper required".
    EngineInspectorQuerier querier(std::make_shared<testing::StatusOnlyHelper>(), local, CodeSigningReader::system(),
                                   QStringLiteral("/nonexistent-proc"), startTimes.reader());
    EXPECT_EQ(querier.fetchThreads(row(5)).state.kind(), Kind::helperRequired);
}

// Zero and negative pids name no single process to inspect. They are turned away before any source
// is asked, as the two zero counts at the end show.
TEST(EngineInspectorQuerier, PidZeroIsTerminatedWithoutAnyQuery) {
    Fixture f;
    EXPECT_EQ(f.querier.fetchFiles(row(0)).state.kind(), Kind::terminated);
    EXPECT_EQ(f.querier.fetchNetwork(row(0)).state.kind(), Kind::terminated);
    EXPECT_EQ(f.querier.fetchThreads(row(-3)).state.kind(), Kind::terminated);
    EXPECT_EQ(f.querier.fetchSecurity(row(0)).state.kind(), Kind::terminated);
    EXPECT_EQ(f.querier.fetchOverview(row(0), {}).state.kind(), Kind::terminated);
    // A valid pid does not help here: a row already marked as dead is terminated by its
    // presentation state alone.
    EXPECT_EQ(f.querier.fetchOverview(row(10), {0, RowPresentationState::staleDead}).state.kind(), Kind::terminated);
    EXPECT_EQ(f.local.calls.load(), 0);
    EXPECT_EQ(f.helper->calls.load(), 0);
}

// The local bridge answers by pid; once the chosen process is gone, whatever it reads belongs to
// whoever holds the pid now and must not appear under the chosen row.
TEST(EngineInspectorQuerier, LocalAnswersAboutAnotherHolderOfThePidAreTerminated) {
    struct Case {
        const char *name;
        // Given out in order to successive start time checks. In the "during" cases the first
        // check matches the row and a later one does not, so the answer has to be dropped after it
        // was read.
        std::vector<std::optional<uint64_t>> liveStartTimes;
    };
    const Case cases[] = {
        {"ended before the query", {std::nullopt}},
        {"pid taken before the query", {kRowStart + 60'000}},
        {"pid taken during the query", {kRowStart, kRowStart + 60'000}},
        {"ended during the query", {kRowStart, std::nullopt}},
    };
    // The fetches return results with different data types; this keeps the two facts that can be
    // compared across all of them.
    struct Outcome {
        Kind kind;
        bool hasData;
    };
    struct Fetch {
        const char *name;
        std::function<Outcome(InspectorQuerying &)> run;
    };
    // Generic because it is called with five different result types.
    const auto outcome = [](const auto &result) { return Outcome{result.state.kind(), result.data.has_value()}; };
    const Fetch fetches[] = {
        {"files", [&](InspectorQuerying &q) { return outcome(q.fetchFiles(row(321))); }},
        {"network", [&](InspectorQuerying &q) { return outcome(q.fetchNetwork(row(321))); }},
        {"threads", [&](InspectorQuerying &q) { return outcome(q.fetchThreads(row(321))); }},
        {"security", [&](InspectorQuerying &q) { return outcome(q.fetchSecurity(row(321))); }},
        {"overview", [&](InspectorQuerying &q) { return outcome(q.fetchOverview(row(321), {})); }},
    };
    for (const Case &c : cases) {
        // Each case gets a new Fixture per fetch, since the start time answers are used up call by
        // call and the counters must begin at zero.
        for (const Fetch &fetch : fetches) {
            Fixture f;
            f.startTimes.answers = c.liveStartTimes;
            const Outcome o = fetch.run(f.querier);
            EXPECT_EQ(o.kind, Kind::terminated) << c.name << ", " << fetch.name;
            EXPECT_FALSE(o.hasData) << c.name << ", " << fetch.name;
            EXPECT_EQ(f.helper->calls.load(), 0) << c.name << ", " << fetch.name;
            // Without this the loop below would also pass if no start time had ever been asked
            // for.
            EXPECT_FALSE(f.startTimes.askedPids.empty()) << c.name << ", " << fetch.name;
            for (int32_t pid : f.startTimes.askedPids) EXPECT_EQ(pid, 321) << c.name << ", " << fetch.name;
        }
    }
}

// Signing status and architecture come from whoever read the security detail, while the authority
// is filled in from the package source in both cases. Local says "unsigned" and the helper
// "signed", so the status shows who answered.
TEST(EngineInspectorQuerier, SecurityIsCompletedWhoeverReadIt) {
    Fixture f;
    f.local.state = CapabilityState::available();
    auto local = f.querier.fetchSecurity(row(10));
    ASSERT_TRUE(local.data);
    EXPECT_EQ(local.data->signingAuthority, QStringLiteral("editor 1.0"));

    f.local.securityState = CapabilityState::helperRequired({});
    auto elevated = f.querier.fetchSecurity(row(10));
    ASSERT_TRUE(elevated.data);
    EXPECT_EQ(elevated.data->signingStatus, QStringLiteral("signed"));
    EXPECT_EQ(elevated.data->signingAuthority, QStringLiteral("editor 1.0"));
    // Each time about the file the process runs, not whatever lies at its path: a package is credited only
    // to the file installed there.
    const std::pair<QString, int32_t> process{QStringLiteral("/usr/bin/editor"), 10};
    // Two fetches, two reads, both with the row's path and pid.
    EXPECT_EQ(f.source.asked, (std::vector{process, process}));
}

// The package is read by pid too: a process that ends while its file is read leaves no answer under its row,
// whoever read the rest.
TEST(EngineInspectorQuerier, SecurityWhosePidIsTakenWhileItsPackageIsReadIsTerminated) {
    for (const bool elevated : {false, true}) {
        SCOPED_TRACE(elevated ? "read by the helper" : "read here");
        Fixture f;
        f.local.state = CapabilityState::available();
        if (elevated) f.local.securityState = CapabilityState::helperRequired({});
        // Until the package is read the live start time is 9000, the row's own. From then on each
        // check sees 69000, because a single answer repeats, and only a check made after the read
        // can notice that.
        f.source.whileReading = [&f] { f.startTimes.answers = {kRowStart + 60'000}; };
        const auto security = f.querier.fetchSecurity(row(10));
        // Shows that the fetch got as far as the package, so that it was not an earlier check that
        // ended it.
        EXPECT_EQ(f.source.asked.size(), 1U);
        EXPECT_EQ(security.state.kind(), Kind::terminated);
        EXPECT_FALSE(security.data);
    }
}

TEST(EngineInspectorQuerier, Overview) {
    {
        Fixture f;  // everything readable: command line trimmed, architecture from security
        const auto o = f.querier.fetchOverview(row(10), {3, RowPresentationState::snapshotEnded});
        // An assertion, because the lines below reach into data, which is there only for an
        // available result.
        ASSERT_EQ(o.state.kind(), Kind::available);
        EXPECT_EQ(o.data->commandLine, InspectorFieldAccess::value(QStringLiteral("editor --file a.txt")));
        EXPECT_EQ(o.data->architecture, QStringLiteral("x86_64"));
        EXPECT_EQ(o.data->childCount, 3);
    }
    {
        Fixture f;  // ended between poll and query
        // Terminated is the one security state here that ends the whole overview; not found,
        // further down, does not.
        f.local.securityState = CapabilityState::terminated();
        EXPECT_EQ(f.querier.fetchOverview(row(10), {}).state.kind(), Kind::terminated);
    }
    {
        Fixture f;  // security not found: still built from the row; helper away
        f.helper->reachable = false;
        f.local.securityState = CapabilityState::notFound();
        // The reason is empty, so the overview shows the standard text for a restricted command
        // line instead.
        f.local.argumentsState = CapabilityState::restricted({});
        const auto o = f.querier.fetchOverview(row(10), {});
        ASSERT_EQ(o.state.kind(), Kind::available);
        EXPECT_EQ(o.data->commandLine, InspectorFieldAccess::restricted(inspectorText("inspector.commandLine.restricted")));
    }
    {
        Fixture f;  // both gated: the helper is asked for security, then for the command line
        f.local.securityState = CapabilityState::helperRequired({});
        f.local.argumentsState = CapabilityState::helperRequired({});
        const auto o = f.querier.fetchOverview(row(10), {});
        // One call for security and one for the arguments; the architecture and command line below
        // are the helper's own.
        EXPECT_EQ(f.helper->calls.load(), 2);
        EXPECT_EQ(o.data->architecture, QStringLiteral("arm64"));
        EXPECT_EQ(o.data->commandLine, InspectorFieldAccess::value(QStringLiteral("helper --args")));
    }
}

// Only a process owned by root, with no helper installed, gets anything other than available:
// files ask for the helper and threads are restricted. Pid 0 is fine here, unlike with the engine
// querier, as no process is queried.
TEST(DefaultInspectorQuerier, PlaceholdersFollowOwnerAndInstallation) {
    struct Case {
        uint32_t uid;
        bool installed;
        Kind files, threads;
    };
    for (const Case &c : {Case{0, false, Kind::helperRequired, Kind::restricted}, Case{0, true, Kind::available, Kind::available},
                          Case{1000, false, Kind::available, Kind::available}}) {
        auto helper = std::make_shared<FakeHelper>();
        helper->installed = c.installed;
        DefaultInspectorQuerier querier(helper);
        EXPECT_EQ(querier.fetchFiles(row(0, c.uid)).state.kind(), c.files) << c.uid << c.installed;
        EXPECT_EQ(querier.fetchThreads(row(0, c.uid)).state.kind(), c.threads) << c.uid << c.installed;
        EXPECT_EQ(querier.fetchNetwork(row(0, c.uid)).state.kind(), Kind::available);
        EXPECT_EQ(querier.fetchOverview(row(0, c.uid), {}).state.kind(), Kind::available);
        EXPECT_EQ(querier.fetchSecurity(row(0, c.uid)).state.kind(), Kind::available);
        // Whether the helper is installed shapes the placeholders, but it is never queried.
        EXPECT_EQ(helper->calls.load(), 0);
    }
    DefaultInspectorQuerier querier(std::make_shared<FakeHelper>());
    // A row marked as dead is terminated in this querier too, even with an ordinary pid.
    EXPECT_EQ(querier.fetchOverview(row(4), {0, RowPresentationState::staleDead}).state.kind(), Kind::terminated);
}

}  // namespace
}  // namespace quillmoor::core
