// Selection, pins, focus, density, action context, the column configuration and the diagnostics snapshot.
#include <QClipboard>
#include <QGuiApplication>
#include <QSignalSpy>

#include "CoordinatorTestSupport.h"

namespace quillmoor::appkit::testing {
namespace {

using Access = AppCoordinatorTestAccess;

// Exercises the coordinator's session calls one after another and compares the process store, the
// inspector and the saved preferences with what each call should leave behind. A test that depends
// on stored preferences or on the helper's state sets them before make() or makeReady(), because
// the coordinator takes its stored preferences in as it is built. Steps within a test share one
// coordinator, so each expectation builds on the steps before it, and save counts are running
// totals. Browsed snapshots are entered through the snapshot library, which lets tests tell live
// state from browsed state.
class AppCoordinatorSessionTest : public CoordinatorFixture {};

TEST_F(AppCoordinatorSessionTest, ColumnEditsSaveOnlyRealChanges) {
    AppCoordinator &c = make();
    QSignalSpy announced(&c, &ProcessTreeSession::sessionChanged);
    const QStringList order{QStringLiteral("name"), QStringLiteral("cpu")};
    // The steps run in order on one coordinator, and saves is the total so far. A step that
    // repeats the previous total, such as setting the same order twice, must have written nothing.
    const struct {
        const char *step;
        std::function<void()> edit;
        QStringList order;
        QStringList hidden;
        std::size_t saves;
    } steps[] = {
        {"reset with nothing customised", [&] { c.resetProcessColumns(); }, {}, {}, 0},
        {"new order", [&] { c.setProcessColumnOrder(order); }, order, {}, 1},
        {"same order", [&] { c.setProcessColumnOrder(order); }, order, {}, 1},
        {"name cannot hide", [&] { c.toggleProcessColumnVisibility(QStringLiteral("name")); }, order, {}, 1},
        {"hide cpu", [&] { c.toggleProcessColumnVisibility(QStringLiteral("cpu")); }, order, {QStringLiteral("cpu")}, 2},
        {"show cpu", [&] { c.toggleProcessColumnVisibility(QStringLiteral("cpu")); }, order, {}, 3},
        {"reset", [&] { c.resetProcessColumns(); }, {}, {}, 4},
    };
    for (const auto &s : steps) {
        s.edit();
        EXPECT_EQ(c.processColumnOrder(), s.order) << s.step;
        EXPECT_EQ(c.hiddenProcessColumns(), s.hidden) << s.step;
        EXPECT_EQ(preferences->saves.size(), s.saves) << s.step;
    }
    // One announcement for each of the four saves: new order, hide, show and reset. The three
    // steps that changed nothing must stay silent too.
    EXPECT_EQ(announced.count(), 4);

    // A doubled identifier loses every occurrence at once, so the column is shown again.
    core::AppPreferences doubled = c.preferences();
    doubled.hiddenProcessColumns = {QStringLiteral("rss"), QStringLiteral("pid"), QStringLiteral("rss")};
    c.setPreferences(doubled);
    // Taking out only the first match would turn rss, pid, rss into pid, rss, and the column would
    // stay hidden although the user asked to see it.
    c.toggleProcessColumnVisibility(QStringLiteral("rss"));
    EXPECT_EQ(c.hiddenProcessColumns(), QStringList({QStringLiteral("pid")}));
}

TEST_F(AppCoordinatorSessionTest, StoredColumnListsLoseRepeatsOnLoad) {
    preferences->stored.processColumnOrder = {QStringLiteral("name"), QStringLiteral("cpu"), QStringLiteral("name")};
    preferences->stored.hiddenProcessColumns = {QStringLiteral("rss"), QStringLiteral("rss")};
    AppCoordinator &c = make();
    // The first occurrence keeps its place: name, cpu, name becomes name, cpu. Keeping the last
    // one instead would move name behind cpu.
    EXPECT_EQ(c.processColumnOrder(), QStringList({QStringLiteral("name"), QStringLiteral("cpu")}));
    EXPECT_EQ(c.hiddenProcessColumns(), QStringList({QStringLiteral("rss")}));
}

TEST_F(AppCoordinatorSessionTest, NetworkColumnsFollowTheBrowsedSnapshot) {
    AppCoordinator &c = make();
    c.setNetworkThroughputEnabled(true);
    std::vector<core::ProcessSummary> withNetwork = smallTree();
    // One row with a network value is enough to offer the columns, even if that value is only
    // default-constructed; the other rows are left as they were.
    withNetwork[1].network = core::ProcessNetworkSnapshot{};
    const struct {
        std::vector<core::ProcessSummary> rows;
        bool preference;
        bool offered;
    } cases[] = {{smallTree(), true, false}, {withNetwork, false, true}};
    for (const auto &k : cases) {
        c.setNetworkThroughputEnabled(k.preference);
        c.snapshotLibrary().browseSnapshot({QUuid::createUuid(), QStringLiteral("s"), clock.now(), k.rows});
        EXPECT_EQ(c.networkThroughputEnabled(), k.offered);
        c.snapshotLibrary().exitSnapshotBrowse();
        // Leaving the snapshot brings the preference back unchanged, so browsing must not have
        // overwritten it.
        EXPECT_EQ(c.networkThroughputEnabled(), k.preference);
    }
}

TEST_F(AppCoordinatorSessionTest, DensityComesFromTheExactPreferenceText) {
    AppCoordinator &c = make();
    const std::pair<const char *, design::QlmDensity> cases[] = {
        {"compact", design::QlmDensity::compact}, {"roomy", design::QlmDensity::roomy},
        {"Roomy", design::QlmDensity::comfortable}, {"", design::QlmDensity::comfortable},
        {"comfortable", design::QlmDensity::comfortable}};
    // All texts go through the same coordinator. Roomy comes straight after roomy, so the match
    // must be case-sensitive and an unknown text must fall back to comfortable, not keep the
    // previous density.
    for (const auto &[text, density] : cases) {
        core::AppPreferences updated = c.preferences();
        updated.density = QString::fromLatin1(text);
        c.setPreferences(updated);
        EXPECT_EQ(c.preferredDensity(), density) << text;
    }
}

TEST_F(AppCoordinatorSessionTest, FocusPinsAndSelectionKeepTheInspectorInStep) {
    AppCoordinator &c = makeReady();
    c.requestTreeFocus();
    c.requestTreeFocus();
    EXPECT_EQ(c.treeFocusToken(), 2);  // the automatic selection asks for none: the tree takes it as it is ready

    // Compared as a difference, since building a ready tree with its automatic selection may
    // already have changed the inspector.
    const int changesBefore = inspectorChanges;
    c.exitSubtreeFocus();  // no focus: the inspector is left alone
    EXPECT_EQ(inspectorChanges, changesBefore);

    c.focusSubtree(row(1, 0));
    c.focusSubtree(row(10, 1));
    // A stale start time names a process that has gone, even though another one holds its pid now.
    c.focusSubtree(row(11, 10, "editor", 999));
    // An identity is the pid together with its start time. The live pid 11 started at 1000, so the
    // request with 999 matches nothing, and both focus and selection stay on 10.
    EXPECT_EQ(c.processStore().focusedIdentity(), id(10));
    EXPECT_EQ(c.processStore().selectedIdentity(), id(10));
    // Focus is nested: 1 was focused, then 10, so one exit steps back to 1, while clearing drops
    // every level at once.
    c.exitSubtreeFocus();
    EXPECT_EQ(c.processStore().focusedIdentity(), id(1));
    c.clearAllSubtreeFocus();
    EXPECT_FALSE(c.processStore().focusedIdentity());

    c.selectProcess(std::nullopt);
    EXPECT_FALSE(c.inspectorStore().overview().data);
    // The refresh state must go with the selection, or the loop would still hold a process that is
    // no longer selected.
    EXPECT_FALSE(c.inspectorRefreshLoop().refreshState());

    c.processActions().togglePin(id(11));
    c.processActions().togglePin(id(11));
    EXPECT_TRUE(c.processStore().pinnedIdentities().empty());
    // Pinning and unpinning save once each, although the pins end as they began. The total also
    // shows that the focus and selection calls above saved nothing.
    EXPECT_EQ(preferences->saves.size(), 2u);
}

TEST_F(AppCoordinatorSessionTest, ActionContextAndTheActionsAvailableHere) {
    helper.installed = true;
    AppCoordinator &c = makeReady();
    c.processActions().togglePin(id(10));
    c.focusSubtree(row(10, 1));
    const core::ProcessActionContext context = c.processActionContext(row(10, 1));
    EXPECT_TRUE(context.isPinned);
    EXPECT_FALSE(context.isBrowsingSnapshot);
    EXPECT_TRUE(context.isSubtreeFocusedOnProcess);
    // Pids 11 and 12 are the children of 10 in the small tree.
    EXPECT_EQ(context.childCount, 2);
    EXPECT_EQ(context.currentProcessPID, static_cast<int32_t>(QCoreApplication::applicationPid()));
    EXPECT_EQ(context.helperReachability, (core::HelperReachability{true, false}));

    // The policy refuses a pid below 1 on every path; the copy itself keeps the sign.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    // This path asks the policy first, so the clipboard keeps its earlier text; the direct copyPID
    // call below does not ask and writes -3.
    c.performProcessAction(core::ProcessContextAction::copyPID, row(-3, 1));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
    c.processActions().copyPID(row(-3, 1));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("-3"));
    // Process 10 was pinned at the start of the test, so this toggle has to remove the pin.
    c.performProcessAction(core::ProcessContextAction::togglePin, row(10, 1));
    EXPECT_FALSE(c.processStore().pinnedIdentities().contains(id(10)));
    const int tokenBefore = c.treeFocusToken();
    c.performProcessAction(core::ProcessContextAction::expandSubtree, row(10, 1));
    EXPECT_TRUE(c.processStore().isSubtreeFullyExpanded(id(10)));
    // Expanding from the action asks for tree focus exactly once.
    EXPECT_EQ(c.treeFocusToken(), tokenBefore + 1);
}

TEST_F(AppCoordinatorSessionTest, DiagnosticsSnapshotReadsTheLiveState) {
    preferences->stored.pollingIntervalMs = 100;
    AppCoordinator &c = makeReady();
    c.setPollingPresentationState(core::PollingPresentationState::backgroundVisible);
    // The browsed snapshot has a single row, so its size cannot be mistaken for the live count
    // checked below.
    c.snapshotLibrary().browseSnapshot({QUuid::createUuid(), QStringLiteral("s"), clock.now(), {row(1, 0)}});
    const core::AppCoordinatorSnapshot snapshot = c.diagnosticsSnapshot();
    EXPECT_EQ(snapshot.appVersion, QStringLiteral(QLM_APP_VERSION));
    EXPECT_EQ(snapshot.pollingIntervalMs, 250);  // the stored 100 was clamped on load
    EXPECT_EQ(snapshot.pollingPresentationState, QStringLiteral("backgroundVisible"));
    EXPECT_EQ(snapshot.processCount, static_cast<int64_t>(smallTree().size()));  // live rows, not the browsed one
    EXPECT_EQ(snapshot.isFrozen, c.processStore().isFrozen());
    // A scripted source has no engine timing.
    EXPECT_FALSE(c.buildDiagnosticsReport(std::nullopt).lastPollPhaseTiming().has_value());
}

TEST_F(AppCoordinatorSessionTest, TheCopiedDiagnosticsCarryTheHelpersReportOnceItHasArrived) {
    // The helper client answers later, as its remote part is fetched off the GUI thread.
    std::function<void(QString)> answerHelper;
    // Keeps the callback instead of answering, so the test decides when the helper's part arrives.
    helperDiagnostics = [&](std::function<void(QString)> done) { answerHelper = std::move(done); };
    AppCoordinator &c = makeReady();
    SettingsSession &session = c;
    // Optional, so that a callback not yet made differs from one that delivered an empty text.
    std::optional<QString> copied;
    session.buildDiagnosticsText([&](const QString &text) { copied = text; });
    ASSERT_TRUE(answerHelper);
    EXPECT_FALSE(copied);  // nothing is copied before the helper's part is there
    answerHelper(QStringLiteral("Helper Diagnostics\nReachable: true"));
    ASSERT_TRUE(copied);
    EXPECT_TRUE(copied->endsWith(QStringLiteral("\n---\nHelper Diagnostics\nReachable: true"))) << qPrintable(*copied);
    EXPECT_TRUE(copied->startsWith(QStringLiteral("Quillmoor Explorer")));

    // A run without a helper client says so where the helper's report would be.
    helperDiagnostics = {};
    AppCoordinator &alone = makeReady();
    SettingsSession &aloneSession = alone;
    // Emptied first, or the text from the earlier run would pass for this one's answer.
    copied.reset();
    aloneSession.buildDiagnosticsText([&](const QString &text) { copied = text; });
    // Runs whatever waits on the scripted GUI queue, so an answer delivered that way is in place
    // before the check.
    executor->runPosted();
    ASSERT_TRUE(copied);
    EXPECT_TRUE(copied->endsWith(QStringLiteral("\n---\n") + AppCoordinator::noHelperClientReport()))
        << qPrintable(*copied);
}

}  // namespace
}  // namespace quillmoor::appkit::testing
