// The intents against a fake application: what each finds, routes or exports, and how each says that
// it could not act (no router, no window behind it, a process that has ended).
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include "../../core/support/FixedWallClock.h"
#include "../Shell/FakeExternalActionTarget.h"
#include "Automation/ProcessIntents.h"
#include "Documents/SnapshotDocumentCodec.h"
#include "Support/WallClock.h"

namespace quillmoor::appkit {
namespace {

using testing::FakeExternalActionTarget;
using testing::idOf;
using testing::row;
using Kind = IntentError::Kind;

// 2024-03-09 14:05:06 UTC.
constexpr qint64 kNowUnixMs = 1'709'993'106'000;

std::vector<core::ProcessSummary> desktop() {
    return {row(1, "systemd", "/usr/lib/systemd/systemd", 0, 0), row(100, "bash", "/usr/bin/bash"),
            row(101, "bash", "/usr/bin/bash"), row(200, "nginx", "/usr/sbin/nginx", 0)};
}

struct Harness {
    FakeExternalActionTarget target{desktop()};
    ExternalActionRouter router;
    IntentBridge bridge;
    quillmoor::testing::FixedWallClock clock{kNowUnixMs};
    ProcessIntents intents{bridge, clock};

    Harness() {
        router.attach(&target);
        bridge.setTarget(&target);
        bridge.setRouter(&router);
    }
    ProcessEntity entity(int32_t pid) { return ProcessEntity::from(target.store.liveProcessesByIdentity().at(idOf(pid))); }
};

// Requests that may ask the user are delivered from the event loop, after the intent has answered.
void settle() { QTest::qWait(0); }

std::optional<Kind> errorKind(const auto &result) {
    return result.error ? std::optional(result.error->kind) : std::nullopt;
}

TEST(ProcessIntents, FindAnswersWithEntitiesOrTheReason) {
    QTemporaryDir folder;
    const QString document = folder.filePath(QStringLiteral("t.qlmsnapshot"));
    QFile file(document);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();

    struct Case {
        QString query;
        std::vector<int32_t> pids;
        std::optional<Kind> error;
    };
    const Case cases[] = {
        {QStringLiteral("200"), {200}, std::nullopt},
        {QStringLiteral(" nginx "), {200}, std::nullopt},
        {QStringLiteral("bash"), {100, 101}, std::nullopt},
        {QStringLiteral("   "), {}, Kind::notFound},
        {QStringLiteral("nothing"), {}, Kind::notFound},
        {document, {}, Kind::notFound},  // a document is not a process, and finding opens nothing
    };
    for (const Case &c : cases) {
        Harness h;
        const auto result = h.intents.find(c.query, core::ProcessLookupService::pathPresence(c.query));
        EXPECT_EQ(errorKind(result), c.error) << qPrintable(c.query);
        std::vector<int32_t> pids;
        for (const ProcessEntity &entity : result.value.value_or(std::vector<ProcessEntity>{})) {
            pids.push_back(static_cast<int32_t>(entity.pid));
        }
        std::sort(pids.begin(), pids.end());
        EXPECT_EQ(pids, c.pids) << qPrintable(c.query);
        EXPECT_TRUE(h.target.calls.isEmpty());  // the interface is not touched
    }
    IntentBridge empty;
    EXPECT_EQ(errorKind(ProcessIntents(empty).find(QStringLiteral("bash"), {})), Kind::notFound);
}

TEST(ProcessIntents, InspectRoutesTheProcessOrTheTrimmedText) {
    {
        Harness h;
        // With both, the process counts and the text is ignored.
        EXPECT_TRUE(h.intents.inspect(h.entity(200), QStringLiteral("bash")).ok());
        settle();
        EXPECT_EQ(h.target.store.selectedIdentity(), idOf(200));
    }
    {
        Harness h;
        EXPECT_EQ(errorKind(h.intents.inspect(std::nullopt, std::nullopt)), Kind::notFound);
        EXPECT_EQ(errorKind(h.intents.inspect(std::nullopt, QStringLiteral(" \n "))), Kind::notFound);
        // No match still succeeds: the application shows a tree search for it.
        EXPECT_TRUE(h.intents.inspect(std::nullopt, QStringLiteral("  ghost  ")).ok());
        // Whether a text names a file is asked off the GUI thread: the search follows.
        EXPECT_TRUE(QTest::qWaitFor([&] { return h.target.store.searchQuery() == QStringLiteral("ghost"); }, 5000));
    }
}

TEST(ProcessIntents, AnIntentThatCannotActSaysSoBeforeRouting) {
    using Op = std::function<IntentResult<IntentDone>(ProcessIntents &, const ProcessEntity &)>;
    const std::pair<const char *, Op> operations[] = {
        {"inspect", [](ProcessIntents &i, const ProcessEntity &e) { return i.inspect(e, std::nullopt); }},
        {"freeze", [](ProcessIntents &i, const ProcessEntity &e) { return i.freeze(e); }},
        {"reveal", [](ProcessIntents &i, const ProcessEntity &e) { return i.reveal(e); }},
        {"sample", [](ProcessIntents &i, const ProcessEntity &e) { return i.sample(e); }},
        {"end", [](ProcessIntents &i, const ProcessEntity &e) { return i.end(e, false); }},
        {"force end", [](ProcessIntents &i, const ProcessEntity &e) { return i.end(e, true); }},
    };
    for (const auto &[label, op] : operations) {
        SCOPED_TRACE(label);
        Harness ended;
        ProcessEntity gone = ended.entity(100);
        ended.target.setRows({row(1, "systemd", "", 0, 0)});
        EXPECT_EQ(errorKind(op(ended.intents, gone)), Kind::terminated);
        // A reused pid is another process.
        ended.target.setRows({row(1, "systemd", "", 0, 0), {core::ProcessSummary::make({.identity = {100, 5}})}});
        EXPECT_EQ(errorKind(op(ended.intents, gone)), Kind::terminated);
        EXPECT_TRUE(ended.target.calls.isEmpty());

        Harness noRouter;
        noRouter.bridge.setRouter(nullptr);
        EXPECT_EQ(errorKind(op(noRouter.intents, noRouter.entity(100))), Kind::unavailable);

        Harness noWindow;
        const ProcessEntity live = noWindow.entity(100);
        noWindow.bridge.setTarget(nullptr);
        EXPECT_EQ(errorKind(op(noWindow.intents, live)), Kind::unavailable);
        EXPECT_TRUE(noWindow.target.calls.isEmpty());
    }
}

TEST(ProcessIntents, EndingGoesThroughTheApplicationsConfirmedAction) {
    for (const bool force : {false, true}) {
        Harness h;
        EXPECT_TRUE(h.intents.end(h.entity(100), force).ok());
        // Answered before anything is asked: the confirmation follows from the event loop.
        EXPECT_TRUE(h.target.calls.isEmpty());
        settle();
        const QString action = force ? QStringLiteral("action:13:100") : QStringLiteral("action:12:100");
        EXPECT_EQ(h.target.calls, (QStringList{"activate", "front", "reloadInspector", action}));
    }
    Harness h;
    EXPECT_TRUE(h.intents.sample(h.entity(200)).ok());
    EXPECT_TRUE(h.intents.reveal(h.entity(1)).ok());
    settle();
    EXPECT_TRUE(h.target.calls.contains(QStringLiteral("sample:200")));
    EXPECT_TRUE(h.target.calls.contains(QStringLiteral("reveal:1")));
}

TEST(ProcessIntents, RevealFailsAtOnceWhenThereIsNoExecutableToShow) {
    Harness h;
    h.target.setRows({row(1, "systemd", "", 0, 0), row(300, "kworker", ""), row(301, "gone", "/nonexistent/qlm-gone")});
    h.intents.setFilePresence([](const QString &path) { return std::optional<bool>(path == QLatin1String("/usr/bin/x")); });
    for (const int32_t pid : {300, 301}) {
        const auto result = h.intents.reveal(h.entity(pid));
        EXPECT_EQ(errorKind(result), Kind::failed) << pid;
    }
    settle();
    EXPECT_TRUE(h.target.calls.isEmpty());
}

TEST(ProcessIntents, ARequestTakenAsTheProgramBeginsToEndIsNotCarriedOut) {
    Harness h;
    EXPECT_TRUE(h.intents.end(h.entity(100), false).ok());
    EXPECT_TRUE(h.intents.freeze(std::nullopt).ok());
    std::optional<IntentResult<ExportedProcessTree>> exportReply;
    h.intents.exportTree([&](const IntentResult<ExportedProcessTree> &reply) { exportReply = reply; });
    // The ending program lets go of its window before the event loop turns again.
    h.router.detach();
    QTest::qWait(20);
    EXPECT_TRUE(h.target.calls.isEmpty());
    EXPECT_FALSE(exportReply.has_value());
}

TEST(ProcessIntents, FreezeSelectsThenOffersTheExport) {
    Harness h;
    EXPECT_TRUE(h.intents.freeze(std::nullopt).ok());
    EXPECT_TRUE(h.target.calls.isEmpty());
    settle();
    // The main window comes back (from the launcher or the bus it may be minimised) with the dialog.
    EXPECT_EQ(h.target.calls, (QStringList{"activate", "front", "freezeAndExport"}));
    h.target.calls.clear();
    EXPECT_TRUE(h.intents.freeze(h.entity(200)).ok());
    settle();
    EXPECT_EQ(h.target.store.selectedIdentity(), idOf(200));
    EXPECT_EQ(h.target.calls.last(), QStringLiteral("freezeAndExport"));
}

// The reply of an export, once it has come back to this thread.
std::optional<IntentResult<ExportedProcessTree>> exported(const ProcessIntents &intents) {
    std::optional<IntentResult<ExportedProcessTree>> result;
    intents.exportTree([&](const IntentResult<ExportedProcessTree> &reply) { result = reply; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 5000));
    return result;
}

TEST(ProcessIntents, ExportReturnsTheTreeOnScreenUnderACleanName) {
    {
        Harness h;
        const auto live = exported(h.intents);
        ASSERT_TRUE(live && live->ok());
        // The export's own name holds the date, which has "/" in many locales; the file name never does.
        EXPECT_TRUE(live->value->fileName.endsWith(QLatin1String(".qlmsnapshot")));
        EXPECT_FALSE(live->value->fileName.contains(QLatin1Char('/')));
        const auto decoded = core::SnapshotDocumentCodec::decode(live->value->bytes);
        ASSERT_TRUE(std::holds_alternative<core::QlmSnapshotDocument>(decoded));
        const auto &document = std::get<core::QlmSnapshotDocument>(decoded);
        EXPECT_EQ(document.capture.processes.size(), 4u);
        EXPECT_EQ(document.appVersion, QStringLiteral("1.2.3"));
        EXPECT_TRUE(h.target.calls.isEmpty());  // no panel, nothing written
    }
    {
        Harness h;
        core::SavedTreeSnapshot saved{QUuid::createUuid(), QStringLiteral("../.evil\nname"), h.clock.now(),
                                      {row(7, "old")}};
        h.target.store.enterBrowsingSavedSnapshot(saved, false);
        const auto browsed = exported(h.intents);
        ASSERT_TRUE(browsed && browsed->ok());
        EXPECT_EQ(browsed->value->fileName, QStringLiteral("-.evil-name.qlmsnapshot"));
        const auto browsedDecoded = core::SnapshotDocumentCodec::decode(browsed->value->bytes);
        ASSERT_TRUE(std::holds_alternative<core::QlmSnapshotDocument>(browsedDecoded));
        const auto &document = std::get<core::QlmSnapshotDocument>(browsedDecoded);
        ASSERT_EQ(document.capture.processes.size(), 1u);
        EXPECT_EQ(document.capture.processes[0].name, QStringLiteral("old"));
    }
    {
        Harness empty;
        empty.target.setRows({});
        const auto nothing = exported(empty.intents);
        ASSERT_TRUE(nothing);
        EXPECT_EQ(errorKind(*nothing), Kind::notFound);
        // Where the application knows why there are no rows, the caller reads that, not "no process found".
        empty.target.whyNoRows = QStringLiteral("Polling is stopped.");
        const auto stopped = exported(empty.intents);
        ASSERT_TRUE(stopped && stopped->error);
        EXPECT_EQ(stopped->error->kind, Kind::notFound);
        EXPECT_EQ(stopped->error->message(), QStringLiteral("Polling is stopped."));
        IntentBridge none;
        const auto noWindow = exported(ProcessIntents(none));
        ASSERT_TRUE(noWindow);
        EXPECT_EQ(errorKind(*noWindow), Kind::notFound);
    }
}

TEST(ProcessIntents, BeforeTheTreesFirstRowsIntentsWaitForThemInsteadOfFindingNothing) {
    Harness h;
    const ProcessEntity nginx = h.entity(200);
    // The program has just started: no rows yet.
    h.target.setRows({});
    h.target.gate.setOpen(false);
    EXPECT_TRUE(h.intents.inspect(nginx, std::nullopt).ok()) << "nothing can be told ended before the rows come";
    std::optional<IntentResult<ExportedProcessTree>> exportReply;
    h.intents.exportTree([&](const IntentResult<ExportedProcessTree> &reply) { exportReply = reply; });
    EXPECT_TRUE(h.intents.freeze(std::nullopt).ok());
    QTest::qWait(20);
    // Only the keyboard goes at once, to the search field, which needs no rows.
    EXPECT_EQ(h.target.calls, (QStringList{"activate", "front", "searchFocusKeepingText"}));
    EXPECT_FALSE(exportReply.has_value());

    h.target.calls.clear();
    h.target.setRows(desktop());
    h.target.gate.setOpen(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return exportReply.has_value() && h.target.calls.size() >= 5; }, 5000));
    EXPECT_EQ(h.target.calls, (QStringList{"activate", "front", "reloadInspector", "treeFocus", "activate", "front",
                                           "freezeAndExport"}));
    EXPECT_EQ(h.target.store.selectedIdentity(), idOf(200));
    ASSERT_TRUE(exportReply->ok());
    const auto decoded = core::SnapshotDocumentCodec::decode(exportReply->value->bytes);
    ASSERT_TRUE(std::holds_alternative<core::QlmSnapshotDocument>(decoded));
    EXPECT_EQ(std::get<core::QlmSnapshotDocument>(decoded).capture.processes.size(), 4u);
}

// Where the tree has no rows and none can come (polling stopped, the poll failing), a request that names a
// process cannot be told "not found" or "ended": the caller hears why there are no rows, and nothing is routed.
TEST(ProcessIntents, WithoutRowsToComeTheIntentsThatLookForAProcessSayWhyThereAreNone) {
    using Op = std::function<std::optional<IntentError>(ProcessIntents &, const ProcessEntity &)>;
    const std::pair<const char *, Op> operations[] = {
        {"find by name", [](auto &i, const auto &) { return i.find(QStringLiteral("nginx"), {}).error; }},
        {"find by pid", [](auto &i, const auto &) { return i.find(QStringLiteral("200"), {}).error; }},
        {"inspect a process", [](auto &i, const auto &e) { return i.inspect(e, std::nullopt).error; }},
        {"inspect a text", [](auto &i, const auto &) { return i.inspect(std::nullopt, QStringLiteral("nginx")).error; }},
        {"freeze a process", [](auto &i, const auto &e) { return i.freeze(e).error; }},
        {"reveal", [](auto &i, const auto &e) { return i.reveal(e).error; }},
        {"sample", [](auto &i, const auto &e) { return i.sample(e).error; }},
        {"end", [](auto &i, const auto &e) { return i.end(e, false).error; }},
    };
    for (const auto &[label, op] : operations) {
        SCOPED_TRACE(label);
        Harness h;
        const ProcessEntity nginx = h.entity(200);
        h.target.setRows({});
        h.target.whyNoRows = QStringLiteral("Polling is stopped.");
        const auto explained = op(h.intents, nginx);
        ASSERT_TRUE(explained);
        EXPECT_EQ(explained->kind, Kind::notFound);
        EXPECT_EQ(explained->message().toStdString(), "Polling is stopped.");
        // A target that cannot say why still answers "not found", never "ended".
        h.target.whyNoRows.clear();
        EXPECT_EQ(op(h.intents, nginx), IntentError::of(Kind::notFound));
        QTest::qWait(20);
        EXPECT_TRUE(h.target.calls.isEmpty()) << qPrintable(h.target.calls.join(u' '));
        EXPECT_TRUE(h.target.store.searchQuery().isEmpty());
    }
    // While rows may still come, a text to inspect waits for them, as a process does.
    Harness loading;
    loading.target.setRows({});
    loading.target.gate.setOpen(false);
    EXPECT_TRUE(loading.intents.inspect(std::nullopt, QStringLiteral("nginx")).ok());
}

// A large tree takes long to encode: that happens on a file worker while the window goes on, the reply
// follows here, and an encoding failure is the intent's error.
TEST(ProcessIntents, ExportEncodesOffTheGuiThread) {
    Harness h;
    QThread *encodedOn = nullptr;
    std::optional<core::SnapshotFileError> failure;
    h.intents.setDocumentEncoder([&](const core::QlmSnapshotDocument &document)
                                     -> std::variant<QByteArray, core::SnapshotFileError> {
        encodedOn = QThread::currentThread();
        if (failure) return *failure;
        return core::SnapshotDocumentCodec::encode(document);
    });
    bool answered = false;
    h.intents.exportTree([&](const IntentResult<ExportedProcessTree> &) { answered = true; });
    EXPECT_FALSE(answered) << "the reply waits for the encoding";
    const auto live = exported(h.intents);
    ASSERT_TRUE(live && live->ok());
    EXPECT_NE(encodedOn, nullptr);
    EXPECT_NE(encodedOn, QThread::currentThread());
    EXPECT_TRUE(answered);

    failure = core::SnapshotFileError{core::SnapshotFileError::Kind::encoding, 0, QStringLiteral("not a number")};
    const auto failed = exported(h.intents);
    ASSERT_TRUE(failed);
    EXPECT_EQ(errorKind(*failed), Kind::failed);
    EXPECT_EQ(failed->error->detail, QStringLiteral("not a number"));
}

}  // namespace
}  // namespace quillmoor::appkit
