// The read-only session of a snapshot window: what it selects first, what its actions do, what the
// inspector learns, and what it never changes.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>

#include "SnapshotWindow/SnapshotIconReferences.h"
#include "SnapshotWindow/SnapshotReadOnlyInspectorQuerier.h"
#include "SnapshotWindowTestSupport.h"

namespace quillmoor::appkit::testing {
namespace {

using core::CapabilityState;
using core::ProcessContextAction;
using Kind = core::CapabilityState::Kind;

// Runs a SnapshotWindowCoordinator over a saved process tree and checks its selection, display
// settings, actions and inspector. make() builds one from a snapshot, row states, an optional
// focus and document path, and preferences, with RecordingServices noting what is copied or shown
// in the file manager. A selection travels from the coordinator through the process store to the
// inspector store, whose answers are queued, so a test calls settle() after selecting and before
// it reads the inspector. The recording belongs to the fixture: two coordinators in one test write
// to the same lists, which therefore have to be cleared between steps.
class SnapshotWindowCoordinatorTest : public ::testing::Test {
protected:
    std::unique_ptr<SnapshotWindowCoordinator> make(const core::SavedTreeSnapshot &snapshot = capturedTree(),
                                                    const core::RowStateMap &states = capturedStates(),
                                                    std::optional<core::ProcessIdentity> focus = std::nullopt,
                                                    std::optional<QString> document = std::nullopt,
                                                    core::AppPreferences preferences = core::AppPreferences::defaults()) {
        auto c = std::make_unique<SnapshotWindowCoordinator>(snapshot, states, focus, document, preferences,
                                                             recording.services());
        settle();
        return c;
    }
    // The inspector store's answers come back as queued calls.
    static void settle() { QCoreApplication::sendPostedEvents(); }
    static Kind overviewKind(SnapshotWindowCoordinator &c) { return c.inspectorStore().overview().state.kind(); }

    RecordingServices recording;
};

// Ten rows whose parents run 2 → 3 → … → 11 → 2, and no pid 1.
core::SavedTreeSnapshot loopedTree() {
    core::SavedTreeSnapshot tree{QUuid::createUuid(), QStringLiteral("looped"), {}, {}};
    // Pid 2 has parent 3, pid 10 has parent 11, and pid 11 closes the ring by naming 2. Each row's
    // parent is thus in the tree, and looking for a row without a parent finds none.
    for (int32_t pid = 2; pid <= 11; ++pid) tree.processes.push_back(srow(pid, pid < 11 ? pid + 1 : 2, "looped", 1.0));
    return tree;
}

TEST_F(SnapshotWindowCoordinatorTest, InitialSelection) {
    // A focus of 99 stays selected although no row has that identity, so the inspector has nothing
    // to show. The looped tree has no natural root and falls back to pid 2, the first row in its
    // list.
    const struct {
        const char *name;
        core::SavedTreeSnapshot snapshot;
        std::optional<core::ProcessIdentity> focus;
        std::optional<core::ProcessIdentity> selected;
        std::optional<QString> inspected;  // the overview's process name; none: the inspector is reset
    } cases[] = {
        {"the focus identity", capturedTree(), sid(11), sid(11), QStringLiteral("editor")},
        {"no focus: the first root", capturedTree(), std::nullopt, sid(1), QStringLiteral("init")},
        {"a focus outside the snapshot stays", capturedTree(), sid(99), sid(99), std::nullopt},
        {"rows only on parent loops: the first root", loopedTree(), std::nullopt, sid(2), QStringLiteral("looped")},
        {"an empty snapshot selects nothing", {QUuid::createUuid(), QStringLiteral("empty"), {}, {}}, std::nullopt,
         std::nullopt, std::nullopt},
    };
    for (const auto &k : cases) {
        // The row states are left empty, so no row is marked as ended and the inspector can answer
        // for the selected one.
        auto c = make(k.snapshot, {}, k.focus);
        EXPECT_EQ(c->processStore().selectedIdentity(), k.selected) << k.name;
        EXPECT_FALSE(c->processStore().isFrozen()) << k.name;
        // Holds for the empty snapshot as well: a saved tree counts as loaded from the start, with
        // no first poll to wait for.
        EXPECT_TRUE(c->processStore().isLiveTreeReady()) << k.name;
        const auto &overview = c->inspectorStore().overview();
        // An assertion rather than an expectation, because the data is dereferenced below.
        ASSERT_EQ(overview.data.has_value(), k.inspected.has_value()) << k.name;
        if (k.inspected) {
            EXPECT_EQ(overview.state.kind(), Kind::available) << k.name;
            EXPECT_EQ(overview.data->processName, *k.inspected) << k.name;
        }
    }
}

TEST_F(SnapshotWindowCoordinatorTest, PreferencesAreReadOnceAndOnlyTheDisplayOnes) {
    // Density names are matched exactly: "Roomy" with a capital and the empty string both end up
    // as comfortable.
    const struct {
        const char *density;
        design::QlmDensity expected;
    } cases[] = {
        {"roomy", design::QlmDensity::roomy},         {"compact", design::QlmDensity::compact},
        {"comfortable", design::QlmDensity::comfortable}, {"Roomy", design::QlmDensity::comfortable},
        {"", design::QlmDensity::comfortable},
    };
    for (const auto &k : cases) {
        core::AppPreferences preferences = core::AppPreferences::defaults();
        preferences.density = QString::fromLatin1(k.density);
        // Switched on here, like freezeOnSelection below, so that the false answers further down
        // show the window ignoring the stored value.
        preferences.activityGutter = true;
        preferences.zebraStriping = true;
        preferences.showSubprocessCount = false;
        preferences.freezeOnSelection = true;
        preferences.processColumnOrder = {QStringLiteral("pid"), QStringLiteral("name")};
        preferences.hiddenProcessColumns = {QStringLiteral("gpu")};
        auto c = make(capturedTree(), {}, std::nullopt, std::nullopt, preferences);
        EXPECT_EQ(c->preferredDensity(), k.expected) << k.density;
        EXPECT_FALSE(c->activityGutter());
        EXPECT_TRUE(c->zebraStriping());
        EXPECT_FALSE(c->showSubprocessCount());
        // The column order and the hidden list are taken over as stored.
        EXPECT_EQ(c->processColumnOrder(), preferences.processColumnOrder);
        EXPECT_EQ(c->hiddenProcessColumns(), preferences.hiddenProcessColumns);
        EXPECT_FALSE(c->processStore().freezeOnSelection());
    }
}

TEST_F(SnapshotWindowCoordinatorTest, ColumnSettingsStayInTheWindow) {
    auto c = make();
    QSignalSpy changed(c.get(), &ProcessTreeSession::sessionChanged);
    // Remembered as the starting point, since the default preferences may already hide some
    // columns.
    const QStringList hidden = c->hiddenProcessColumns();
    // The name column cannot be hidden; the request changes nothing and sends no signal.
    c->toggleProcessColumnVisibility(QStringLiteral("name"));
    EXPECT_EQ(c->hiddenProcessColumns(), hidden);
    EXPECT_EQ(changed.count(), 0);
    c->toggleProcessColumnVisibility(QStringLiteral("pid"));
    EXPECT_TRUE(c->hiddenProcessColumns().contains(QStringLiteral("pid")));
    c->toggleProcessColumnVisibility(QStringLiteral("pid"));
    EXPECT_EQ(c->hiddenProcessColumns(), hidden);
    c->setProcessColumnOrder({QStringLiteral("cpu"), QStringLiteral("name")});
    EXPECT_EQ(c->processColumnOrder(), (QStringList{QStringLiteral("cpu"), QStringLiteral("name")}));
    c->toggleProcessColumnVisibility(QStringLiteral("memory"));
    // One call clears the custom order and the hidden list together.
    c->resetProcessColumns();
    EXPECT_TRUE(c->processColumnOrder().isEmpty());
    EXPECT_TRUE(c->hiddenProcessColumns().isEmpty());
    // One signal each for hiding pid, showing pid, setting the order, toggling memory and the
    // reset; the refused toggle of name adds none.
    EXPECT_EQ(changed.count(), 5);
}

// A stored list can name a column twice; showing it must drop every occurrence.
TEST_F(SnapshotWindowCoordinatorTest, ShowingAColumnStoredTwiceShowsIt) {
    core::AppPreferences preferences = core::AppPreferences::defaults();
    preferences.hiddenProcessColumns = {QStringLiteral("pid"), QStringLiteral("cpu"), QStringLiteral("pid")};
    auto c = make(capturedTree(), capturedStates(), std::nullopt, std::nullopt, preferences);
    // Removing just the first match would leave cpu and pid in the list, and the column would stay
    // hidden although it was asked for.
    c->toggleProcessColumnVisibility(QStringLiteral("pid"));
    EXPECT_EQ(c->hiddenProcessColumns(), QStringList{QStringLiteral("cpu")});
}

// Selecting never changes the marks a snapshot carries: an ended row stays ended after the selection leaves it.
TEST_F(SnapshotWindowCoordinatorTest, SelectionNeverChangesTheSnapshotsRowStates) {
    auto c = make(capturedTree(), capturedStates(), sid(12));
    // The walk enters row 13, which the snapshot marks as stale, leaves it for live rows and ends
    // with no selection. The last entry spells out its type because the list needs the same
    // optional type throughout.
    for (const auto &next : {std::optional(sid(13)), std::optional(sid(11)), std::optional(sid(12)),
                             std::optional<core::ProcessIdentity>()}) {
        c->selectProcess(next);
        EXPECT_EQ(c->processStore().presentedRowStates(), capturedStates());
        // The display tree carries its own map of row states, so it is compared separately from
        // the one the store presents.
        const auto &roots = c->processStore().currentDisplayTreeSnapshot()->rowStatesByIdentity;
        EXPECT_EQ(roots, capturedStates());
    }
    // The outline's own path to the store.
    c->processStore().select(sid(13));
    // Moves away from the stale row again, this time without the coordinator in between.
    c->processStore().select(sid(1));
    EXPECT_EQ(c->processStore().presentedRowStates(), capturedStates());
}

TEST_F(SnapshotWindowCoordinatorTest, TheInspectorAnswersFromTheSnapshotAlone) {
    auto c = make();
    c->selectProcess(sid(10));
    settle();
    const core::InspectorStore &inspector = c->inspectorStore();
    ASSERT_EQ(inspector.overview().state.kind(), Kind::available);
    EXPECT_EQ(inspector.overview().data->processName, QStringLiteral("shell"));
    EXPECT_EQ(inspector.overview().data->childCount, 2);
    // A snapshot has no answer for these four sections, so they report notFound although the
    // overview is available.
    for (const CapabilityState *state : {&inspector.files().state, &inspector.network().state,
                                         &inspector.security().state, &inspector.threads().state}) {
        EXPECT_EQ(state->kind(), Kind::notFound);
    }
    c->selectProcess(sid(13));  // stale: terminated without a question
    settle();
    EXPECT_EQ(overviewKind(*c), Kind::terminated);
    c->selectProcess(std::nullopt);
    settle();
    // Clearing the selection empties the overview instead of leaving the last process in it.
    EXPECT_FALSE(inspector.overview().data.has_value());

    // Asked directly, without the inspector store in between. The child count of 4 goes in with
    // the request and comes out in the overview, so the querier does not count children itself.
    SnapshotReadOnlyInspectorQuerier querier;
    const core::ProcessSummary editor = srow(11, 10, "editor", 6.0, QStringLiteral("/usr/bin/editor"));
    const auto overview = querier.fetchOverview(editor, {4, core::RowPresentationState::live});
    EXPECT_EQ(overview.state.kind(), Kind::available);
    EXPECT_EQ(overview.data, core::InspectorOverview::from(editor, 4));
    EXPECT_EQ(querier.fetchThreads(editor).state.kind(), Kind::notFound);
    EXPECT_FALSE(querier.fetchFiles(editor).data.has_value());
}

TEST_F(SnapshotWindowCoordinatorTest, LeavingSubtreeFocusReloadsOnlyWhenFocused) {
    auto c = make();
    // Attached after make() has settled, so the changes from the first selection are not counted.
    QSignalSpy inspectorChanges(&c->inspectorStore(), &core::InspectorStore::willChange);
    c->exitSubtreeFocus();
    settle();
    EXPECT_EQ(inspectorChanges.count(), 0);
    // Entered through the store, because the focusSubtree action does nothing in a snapshot
    // window, as the action table below shows.
    c->processStore().enterSubtreeFocus(sid(10));
    c->exitSubtreeFocus();
    EXPECT_FALSE(c->processStore().focusedIdentity().has_value());
}

// The defaults describe an action without effect, so a table row spells out only what its action
// does beyond that.
struct ActionEffect {
    ProcessContextAction action;
    std::vector<QString> copied;
    bool revealed = false;
    int focusTokenRise = 0;
};

TEST_F(SnapshotWindowCoordinatorTest, AllSixteenActions) {
    // The shell row is expected to carry the path of the running test program, a file that exists
    // when it is revealed.
    const QString self = QCoreApplication::applicationFilePath();
    const QString documentPath = QStringLiteral("/home/ann/lunch.qlmsnapshot");
    using A = ProcessContextAction;
    // Copying, revealing, expanding and collapsing work on a snapshot. Pinning, focusing, going to
    // a window, sampling and the four process controls leave no trace.
    const ActionEffect effects[] = {
        {A::togglePin, {}},
        {A::focusSubtree, {}},
        {A::expandSubtree, {}, false, 1},
        {A::copyPID, {QStringLiteral("10")}},
        {A::copyName, {QStringLiteral("shell")}},
        {A::copyExecutablePath, {self}},
        {A::copySigningIdentity, {QStringLiteral("Debian package quillmoor 1.0")}},
        {A::copySnapshotReference, {documentPath}},
        {A::revealExecutable, {}, true},
        {A::goToWindow, {}},
        {A::sample, {}},
        {A::collapseSubtree, {}, false, 1},
        {A::quit, {}},
        {A::forceQuit, {}},
        {A::suspend, {}},
        {A::resume, {}},
    };
    // An action added to the core list makes this fail until the table has a row for it.
    ASSERT_EQ(std::size(effects), core::kAllProcessContextActions.size());
    auto c = make(capturedTree(), capturedStates(), std::nullopt, documentPath);
    // Copied out of the store, so the expanding and collapsing in the loop cannot change the row
    // being acted on.
    const core::ProcessSummary shell = *c->processStore().inspectorSummary(sid(10));
    for (const ActionEffect &e : effects) {
        // Cleared before each action, so that the comparison sees the effects of that one alone.
        recording.copied.clear();
        recording.fileManager->shown.clear();
        // The token keeps rising over the life of the coordinator, so each action is judged by the
        // difference: 1 for expanding or collapsing, 0 for the rest.
        const int token = c->treeFocusToken();
        c->performProcessAction(e.action, shell);
        EXPECT_EQ(recording.copied, e.copied) << static_cast<int>(e.action);
        EXPECT_EQ(recording.fileManager->shown, e.revealed ? std::vector<QString>{self} : std::vector<QString>{})
            << static_cast<int>(e.action);
        // The recorder keeps shown and opened files apart; revealing an executable must show it
        // and not open it.
        EXPECT_TRUE(recording.fileManager->opened.empty());
        EXPECT_EQ(c->treeFocusToken() - token, e.focusTokenRise) << static_cast<int>(e.action);
        // Checked after each action, which covers togglePin and focusSubtree as well as side
        // effects of the others.
        EXPECT_TRUE(c->processStore().pinnedIdentities().empty());
        EXPECT_FALSE(c->processStore().focusedIdentity().has_value());
        if (e.action == A::expandSubtree) {
            EXPECT_TRUE(c->processStore().isSubtreeFullyExpanded(sid(10)));
        }
        // The table expands before it collapses, so there is an open subtree to close at this
        // point.
        if (e.action == A::collapseSubtree) {
            EXPECT_FALSE(c->processStore().expandedIdentities().contains(sid(10)));
        }
    }

    const core::ProcessActionContext context = c->processActionContext(shell);
    EXPECT_TRUE(context.isBrowsingSnapshot);
    EXPECT_FALSE(context.isPinned);
    EXPECT_EQ(context.childCount, 2);
    EXPECT_EQ(context.helperReachability, (core::HelperReachability{false, false}));
    // This is the pid of the program that is running now, not one taken from the snapshot.
    EXPECT_EQ(context.currentProcessPID, static_cast<int32_t>(QCoreApplication::applicationPid()));

    // From the saved snapshots the reference is the snapshot's name; a row without a path copies none.
    auto saved = make(capturedTree(QStringLiteral("%1 before %2")));
    recording.copied.clear();
    saved->performProcessAction(A::copySnapshotReference, shell);
    const core::ProcessSummary make12 = *saved->processStore().inspectorSummary(sid(12));
    saved->performProcessAction(A::copyExecutablePath, make12);
    saved->performProcessAction(A::revealExecutable, make12);
    saved->performProcessAction(A::copyName, srow(0, 0, "kernel", 0));  // pid 0: every action is off
    // Four actions leave one entry: the missing path, the reveal and the pid 0 row add nothing.
    // The %1 and %2 arrive unchanged, so the name is not treated as a format pattern.
    EXPECT_EQ(recording.copied, std::vector<QString>{QStringLiteral("%1 before %2")});
    EXPECT_TRUE(recording.fileManager->shown.empty());
}

// The process behind a row may be running right now under the same identity: a snapshot window still never
// signals it.
TEST_F(SnapshotWindowCoordinatorTest, ControlActionsNeverReachALiveProcess) {
    QProcess child;
    child.start(QStringLiteral("/bin/sleep"), {QStringLiteral("30")});
    // The pid is known only once the child has started; before that processId() returns 0.
    ASSERT_TRUE(child.waitForStarted(10'000));
    const auto pid = static_cast<int32_t>(child.processId());
    core::SavedTreeSnapshot snapshot = capturedTree();
    // Gives the snapshot a row with the pid of the running child, so a control action that did get
    // through would hit a real process.
    snapshot.processes.push_back(srow(pid, 1, "sleep", 0.0, QStringLiteral("/bin/sleep")));
    auto c = make(snapshot, {});
    const core::ProcessSummary row = snapshot.processes.back();
    // Suspending comes first, then the two ways to end the process; each would show in the state
    // read below.
    for (auto action : {ProcessContextAction::suspend, ProcessContextAction::quit, ProcessContextAction::forceQuit}) {
        c->performProcessAction(action, row);
    }
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    ASSERT_TRUE(stat.open(QIODevice::ReadOnly));
    const QByteArray text = stat.readAll();
    // The line looks like "1234 (sleep) S 1 ...", with the state letter two places after the
    // closing parenthesis. The last one is searched for because the program name may itself
    // contain parentheses.
    const char state = text.at(text.lastIndexOf(')') + 2);
    // Anything but stopped or ended; a child still loading its program can be in disk sleep ('D').
    EXPECT_TRUE(state == 'S' || state == 'R' || state == 'D') << state;
    EXPECT_EQ(child.state(), QProcess::Running);
    // Ended and waited for here, so that the QProcess is not destroyed while its child is still
    // running.
    child.kill();
    child.waitForFinished(10'000);
}

TEST_F(SnapshotWindowCoordinatorTest, IconReferencesOnlyFromOurIconFolder) {
    const QString folder = QStringLiteral("/home/someone/.cache/quillmoor/icons/v1");
    // Comparing the start of the text is not enough. Four steps up from v1 lead to /home/someone,
    // so the second reference ends at .ssh/id_rsa, and v10 begins with the same letters as v1. The
    // folder itself, a reference with a host and a relative path are refused too.
    const struct {
        QString uri;
        bool kept;
    } cases[] = {
        {QStringLiteral("file:///home/someone/.cache/quillmoor/icons/v1/firefox-32.png"), true},
        {QStringLiteral("file:///home/someone/.cache/quillmoor/icons/v1/../../../../.ssh/id_rsa"), false},
        {QStringLiteral("file:///home/someone/.cache/quillmoor/icons/v1"), false},
        {QStringLiteral("file:///home/someone/.cache/quillmoor/icons/v10/a.png"), false},
        {QStringLiteral("file://server/home/someone/.cache/quillmoor/icons/v1/a.png"), false},
        {QStringLiteral("file:///dev/zero"), false},
        {QStringLiteral("https://example.invalid/icon.png"), false},
        {QStringLiteral("icons/v1/a.png"), false},
        {QString(), false},
    };
    core::SavedTreeSnapshot snapshot = capturedTree();
    for (const auto &k : cases) {
        EXPECT_EQ(isIconReferenceInFolder(k.uri, folder), k.kept) << k.uri.toStdString();
        // Overwrites the icon of the same row in each round; the other rows stay as captured.
        snapshot.processes[0].iconURI = k.uri;
        auto c = make(snapshot, {});
        // The same verdict has to hold inside the window. A refused reference leaves the row in
        // place but without an icon value, and an empty string also ends up as no value.
        EXPECT_EQ(c->processStore().inspectorSummary(sid(1))->iconURI.has_value(), k.kept) << k.uri.toStdString();
    }
}

}  // namespace
}  // namespace quillmoor::appkit::testing
