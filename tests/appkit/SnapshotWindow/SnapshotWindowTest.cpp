// Snapshot windows as the application opens them: one per request, each with its own stores, the snapshot's
// rows and marks in the outline, the inspector following the selection, and renders in light and dark.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QItemSelectionModel>
#include <QSplitter>
#include <QTabBar>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

#include "../../design/DesignTestSupport.h"
#include "../Coordinator/CoordinatorTestSupport.h"
#include "Documents/SnapshotDocumentCodec.h"
#include "Inspector/InspectorHeader.h"
#include "Inspector/InspectorPane.h"
#include "Outline/ProcessOutlineHost.h"
#include "Outline/ProcessOutlineView.h"
#include "Outline/ProcessHeaderView.h"
#include "Outline/Cells/ProcessTreeRoles.h"
#include "Outline/Cells/ProcessCellConfiguration.h"
#include "Outline/Cells/ProcessColumnLayout.h"
#include "Outline/ProcessTreeContainerView.h"
#include "SnapshotWindow/SnapshotWindowOpener.h"
#include "SnapshotWindowTestSupport.h"

namespace quillmoor::appkit::testing {
namespace {

using Kind = core::CapabilityState::Kind;
using design::testing::WarningRecorder;

// Gives null when the tree pane is of another type, and hostOf passes that null on.
QTreeView *outlineOf(SnapshotWindow &window) {
    auto *container = qobject_cast<ProcessTreeContainerView *>(window.treePane());
    return container ? container->outline() : nullptr;
}

// The host is looked up among the outline's child objects, so it lives no longer than the outline
// and is fetched anew rather than kept.
ProcessOutlineHost *hostOf(SnapshotWindow &window) {
    QTreeView *outline = outlineOf(window);
    return outline ? outline->findChild<ProcessOutlineHost *>() : nullptr;
}

// Runs the announced update passes and the inspector's queued answers.
void settle(SnapshotWindow &window) {
    // One round is not always enough: an update pass can queue events whose handling schedules the
    // next pass. Calling updatePass directly runs a scheduled pass at once instead of waiting for
    // its turn in the event loop.
    for (int i = 0; i < 3; ++i) {
        QApplication::processEvents();
        if (ProcessOutlineHost *host = hostOf(window); host && host->isUpdatePassScheduled()) host->updatePass();
    }
}

// Answers -1 when the model has no index for the identity, which is also the case for a row under
// a collapsed one. Tests that want the mark of a deep row expand the subtree and settle first. The
// window must have an outline, as the host is used unchecked.
int rowState(SnapshotWindow &window, const core::ProcessIdentity &identity) {
    const auto *model = hostOf(window)->model();
    const QModelIndex index = model->indexOf(identity);
    return index.isValid() ? index.data(RowStateRole).toInt() : -1;
}

// Name, marks and focus are fixed whatever tree comes in: "lunch", row 12 ended, row 13 stale, row
// 11 focused. A tree without row 13 therefore gives a document with a mark for a row it does not
// hold. Only the time, the processes and their count follow the tree.
core::QlmSnapshotDocument documentOf(const core::SavedTreeSnapshot &tree) {
    core::QlmSnapshotDocument document;
    document.capturedAt = tree.capturedAt;
    document.appVersion = QStringLiteral("1.0");
    document.hostSummary = {QStringLiteral("desk"), QStringLiteral("12.5.0"), QStringLiteral("x86_64")};
    document.capture.name = QStringLiteral("lunch");
    document.capture.processCount = static_cast<int64_t>(tree.processes.size());
    document.capture.processes = tree.processes;
    document.capture.rowStates = {core::QlmSnapshotRowState::make(sid(12), core::RowPresentationState::snapshotEnded),
                                  core::QlmSnapshotRowState::make(sid(13), core::RowPresentationState::staleDead)};
    document.capture.focusIdentity = sid(11);
    return document;
}

// Adds to the coordinator fixture what a window needs: recorded services, a folder for documents
// and a warning recorder. GoogleTest builds a new fixture for each test, so no recording or file
// carries over from one test to the next.
class SnapshotWindowTest : public CoordinatorFixture {
protected:
    // Returned by value, so a test can replace one part, such as the quit handler or the inspector
    // factory, before it hands the parts to a window or an opener.
    SnapshotWindowParts parts() {
        SnapshotWindowParts p;
        p.services = recording.services();
        return p;
    }
    QString writeDocument() {
        const QString path = folder.filePath(QStringLiteral("lunch.qlmsnapshot"));
        // The codec returns an error or nothing, so nullopt means that the file was written.
        EXPECT_EQ(core::SnapshotDocumentCodec::write(documentOf(capturedTree()), path), std::nullopt);
        return path;
    }
    // The form of a snapshot saved in the library: no row marks, no focus and no document path.
    // Each call gives a new request id.
    SnapshotWindowRequest savedRequest(const QString &name = QStringLiteral("before the update")) {
        return {QUuid::createUuid(), capturedTree(name), {}, std::nullopt, std::nullopt};
    }

    RecordingServices recording;
    // The folder and the documents in it are removed when the fixture is destroyed.
    QTemporaryDir folder;
    WarningRecorder warnings;
};

TEST_F(SnapshotWindowTest, EachRequestOpensItsOwnWindowWithTheSnapshotsRowsAndMarks) {
    AppCoordinator &c = make();
    SnapshotWindowOpener opener(parts());
    opener.follow(c);
    const core::SavedTreeSnapshot saved = capturedTree();
    c.openSavedSnapshotWindow(saved);
    c.openSavedSnapshotWindow(saved);  // its window is open: that one comes forward
    // Same content under another snapshot id, so it opens a second window. What brings an open
    // window forward is the id, not equal rows.
    c.openSavedSnapshotWindow(capturedTree());
    const QString path = writeDocument();
    c.openSnapshotDocument(path);
    // Documents are not matched this way: opening the same path twice gives two windows with ids
    // of their own.
    c.openSnapshotDocument(path);
    // The document windows exist only after their results have been posted and run, one for each
    // open. Counting the windows before that would miss both.
    ASSERT_TRUE(executor->waitForPosted(2));
    executor->runPosted();

    const std::vector<SnapshotWindow *> windows = opener.openWindows();
    // One for the snapshot asked for twice, one for the second snapshot and two for the document.
    ASSERT_EQ(windows.size(), 4u);
    // The opener has to take each request off the library's list; one left there would still count
    // as waiting for a window.
    EXPECT_TRUE(c.snapshotLibrary().pendingSnapshotWindowRequests().empty());
    EXPECT_EQ(windows[0]->coordinator().snapshot().id, saved.id);
    EXPECT_NE(windows[1]->coordinator().snapshot().id, saved.id);
    EXPECT_NE(&windows[0]->coordinator().processStore(), &windows[1]->coordinator().processStore());
    EXPECT_NE(windows[2]->coordinator().id(), windows[3]->coordinator().id());
    EXPECT_EQ(windows[0]->windowTitle(), QStringLiteral("Snapshot: before the update"));
    EXPECT_TRUE(windows[0]->windowFilePath().isEmpty());
    EXPECT_EQ(windows[2]->windowTitle(), QStringLiteral("Snapshot: lunch"));
    EXPECT_EQ(windows[2]->windowFilePath(), path);
    // Each open is noted, the repeated one included; the list given to the recorder is not thinned
    // out here.
    EXPECT_EQ(recent->noted, QStringList({path, path}));

    SnapshotWindow &fromDocument = *windows[2];
    SnapshotWindowCoordinator &session = fromDocument.coordinator();
    EXPECT_EQ(session.processStore().selectedIdentity(), sid(11));
    // Rows 12 and 13 lie under collapsed rows and have no index until the subtree of init is
    // expanded; without this step the checks below would read -1.
    session.performProcessAction(core::ProcessContextAction::expandSubtree, *session.processStore().inspectorSummary(sid(1)));
    settle(fromDocument);
    EXPECT_EQ(rowState(fromDocument, sid(12)), static_cast<int>(core::RowPresentationState::snapshotEnded));
    EXPECT_EQ(rowState(fromDocument, sid(13)), static_cast<int>(core::RowPresentationState::staleDead));
    // Row 11 has no mark in the document, and a row without a mark reads as live.
    EXPECT_EQ(rowState(fromDocument, sid(11)), static_cast<int>(core::RowPresentationState::live));
    EXPECT_EQ(rowState(*windows[0], sid(12)), -1);  // collapsed there: the windows share nothing

    const InspectorPaneInputs &inputs = fromDocument.inspectorInputs();
    ASSERT_TRUE(inputs.selectedSummary.has_value());
    EXPECT_EQ(inputs.selectedSummary->name, QStringLiteral("editor"));
    // A capture is a single moment, so there is no history to draw and the CPU history stays
    // empty.
    EXPECT_FALSE(inputs.showsMetricHistory);
    EXPECT_FALSE(inputs.networkThroughputEnabled);
    EXPECT_TRUE(inputs.cpuHistory.empty());
    const core::InspectorStore &details = session.inspectorStore();
    EXPECT_EQ(details.overview().state.kind(), Kind::available);
    // The snapshot can fill the overview only; open files and threads were not captured, and the
    // store answers notFound for them instead of asking the running system.
    EXPECT_EQ(details.files().state.kind(), Kind::notFound);
    EXPECT_EQ(details.threads().state.kind(), Kind::notFound);

    windows[0]->close();
    // Closing only schedules the deletion. Sending the deferred deletes by hand destroys the
    // window now, and the opener's list falls from 4 to 3.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(opener.openWindows().size(), 3u);
}

// A captured row with the subtree figures its capture recorded (not the sums of the rows below it).
core::ProcessSummary figuredRow(int32_t pid, int32_t ppid, double cpu, double treeCPU, uint64_t treeRSS,
                                int64_t descendants) {
    core::ProcessSummary r = srow(pid, ppid, "worker", cpu);
    r.treeCPUPercent = treeCPU;
    // A tenth of the CPU figure, 42.4 for 424.0, so that a mix-up of the two columns shows.
    r.treeGPUPercent = treeCPU / 10;
    r.treeRSSBytes = treeRSS;
    r.descendantCount = descendants;
    return r;
}

TEST_F(SnapshotWindowTest, EveryRowOfADocumentShowsTheDocumentsSubtreeFigures) {
    core::SavedTreeSnapshot tree = capturedTree();
    // The recorded figures differ from what adding up the rows would give. For row 10 the sum is
    // 300 + 40 + 35.5 = 375.5 against a recorded 380; for row 1 it is 383.7 against 424. A window
    // that recomputed its subtree figures would fail on both.
    tree.processes = {figuredRow(1, 0, 8.2, 424.0, 900ull << 20, 3), figuredRow(10, 1, 300.0, 380.0, 600ull << 20, 2),
                      figuredRow(11, 10, 40.0, 40.0, 48ull << 20, 0), figuredRow(12, 10, 35.5, 35.5, 48ull << 20, 0),
                      figuredRow(50, 0, 0.0, 0.0, 48ull << 20, 0)};
    const QString path = folder.filePath(QStringLiteral("figures.qlmsnapshot"));
    ASSERT_EQ(core::SnapshotDocumentCodec::write(documentOf(tree), path), std::nullopt);

    AppCoordinator &c = make();
    SnapshotWindowOpener opener(parts());
    opener.follow(c);
    c.openSnapshotDocument(path);
    ASSERT_TRUE(executor->waitForPosted(1));
    executor->runPosted();
    ASSERT_EQ(opener.openWindows().size(), 1u);
    SnapshotWindow &window = *opener.openWindows().front();
    SnapshotWindowCoordinator &session = window.coordinator();
    session.performProcessAction(core::ProcessContextAction::expandSubtree, *session.processStore().inspectorSummary(sid(1)));
    settle(window);

    const auto *model = hostOf(window)->model();
    for (const core::ProcessSummary &r : tree.processes) {
        const QModelIndex name = model->indexOf(r.identity);
        ASSERT_TRUE(name.isValid()) << r.identity.pid;
        // The model's index for a row is that of its name cell; the sibling in the column's
        // logical position holds the figure of the same row.
        const QModelIndex treeCPU = name.siblingAtColumn(ProcessColumnLayout::logicalIndex(ProcessColumn::treeCPU));
        const QModelIndex treeRSS = name.siblingAtColumn(ProcessColumnLayout::logicalIndex(ProcessColumn::treeRSS));
        // The cell holds formatted text, so the expected side goes through the same formatter and
        // the check does not depend on its exact wording.
        EXPECT_EQ(treeCPU.data().toString(), ProcessCellConfiguration::percentText(r.treeCPUPercent)) << r.identity.pid;
        EXPECT_EQ(treeRSS.data().toString(), ProcessCellConfiguration::bytesText(r.treeRSSBytes)) << r.identity.pid;
        EXPECT_EQ(session.processStore().treeGPUPercent(r.identity), r.treeGPUPercent) << r.identity.pid;

        // The inspector takes its subtree figures from the selected row, so each row is selected
        // in turn. Without settling, the inputs could still be those of the row before.
        session.selectProcess(r.identity);
        settle(window);
        EXPECT_EQ(window.inspectorInputs().treeCPUPercent, r.treeCPUPercent) << r.identity.pid;
        EXPECT_EQ(window.inspectorInputs().treeRSSBytes, r.treeRSSBytes) << r.identity.pid;
    }
}

TEST_F(SnapshotWindowTest, SizesTitleAndRowHeightFollowTheRequestAndThePreferencesOfTheMoment) {
    const struct {
        const char *density;
        int rowHeight;
    } densities[] = {{"compact", 22}, {"comfortable", 26}, {"roomy", 32}, {"spacious", 26}};
    // The last density, "spacious", is not a known one and falls back to 26, the height of
    // "comfortable".
    for (const auto &d : densities) {
        core::AppPreferences chosen = core::AppPreferences::defaults();
        chosen.density = QString::fromLatin1(d.density);
        SnapshotWindow window(savedRequest(QStringLiteral("%1 at %2")), chosen, parts());
        EXPECT_EQ(hostOf(window)->rowHeight(), d.rowHeight) << d.density;
        // The name itself holds %1 and %2. They have to come out unchanged, which fails if the
        // title goes through a further arg() call after the name was put in.
        EXPECT_EQ(window.windowTitle(), QStringLiteral("Snapshot: %1 at %2"));
        EXPECT_EQ(window.minimumSize(), QSize(820, 520));
        EXPECT_EQ(window.size(), QSize(980, 680));
        EXPECT_GE(window.treePane()->minimumWidth(), 480);
        EXPECT_GE(window.inspectorPane()->minimumWidth(), 320);
        EXPECT_TRUE(window.testAttribute(Qt::WA_DeleteOnClose));
        EXPECT_EQ(window.splitter()->objectName(), QStringLiteral("qlm.mainWindow"));
    }
    SnapshotWindow unnamed(savedRequest(QString()), core::AppPreferences::defaults(), parts());
    // A null name leaves the prefix and its trailing space, with no substitute name.
    EXPECT_EQ(unnamed.windowTitle(), QStringLiteral("Snapshot: "));

    // A window keeps what it opened with; the next one takes the new values.
    core::AppPreferences chosen = core::AppPreferences::defaults();
    chosen.zebraStriping = false;
    SnapshotWindowOpener opener(parts());
    SnapshotWindow *first = opener.open(savedRequest(), chosen);
    chosen.zebraStriping = true;
    SnapshotWindow *second = opener.open(savedRequest(), chosen);
    // Read after the second window opened, so a preference shared between the two windows would
    // show here as true.
    EXPECT_FALSE(first->coordinator().zebraStriping());
    EXPECT_FALSE(outlineOf(*first)->alternatingRowColors());
    EXPECT_TRUE(second->coordinator().zebraStriping());
}

TEST_F(SnapshotWindowTest, CloseKeysCloseTheWindowAndTheQuitKeyQuits) {
    const struct Case {
        const char *name;
        QKeyCombination key;
    } cases[] = {
        {"Ctrl+W", Qt::CTRL | Qt::Key_W},
        {"the desktop's close key", QKeySequence(QKeySequence::Close)[0]},
        {"Escape", QKeyCombination(Qt::Key_Escape)},
    };
    // The handler keeps a reference to this counter, so the counter is declared before the opener
    // and outlives it.
    int quits = 0;
    SnapshotWindowParts p = parts();
    p.quitApplication = [&quits] { ++quits; };
    SnapshotWindowOpener opener(p);
    for (const Case &c : cases) {
        // A QPointer turns null when its object is destroyed, which makes the deletion visible
        // below without touching a dead window.
        QPointer<SnapshotWindow> window = opener.open(savedRequest(), core::AppPreferences::defaults());
        window->activateWindow();
        // Shortcuts are matched against the active window, so a key sent before activation could
        // go unanswered.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.data())) << c.name;
        settle(*window);
        // The key goes to the widget that has the focus, as a real key press would, so a child
        // that swallowed Escape or Ctrl+W would make the case fail. The window stands in when
        // nothing has the focus.
        QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : window.data();
        QTest::keyClick(target, c.key.key(), c.key.keyboardModifiers());
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(window.isNull()) << c.name;
    }
    // The closing keys must not reach the quit handler, not even when the last window has gone.
    EXPECT_EQ(quits, 0);

    SnapshotWindow *window = opener.open(savedRequest(), core::AppPreferences::defaults());
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : window, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(quits, 1);
    // The handler given here only counts, so the window is still open: the key asks the
    // application to quit and does not close the window itself.
    EXPECT_EQ(opener.openWindows().size(), 1u);
}

TEST_F(SnapshotWindowTest, TheInspectorFollowsEverySelectionChange) {
    // This window lives on the stack although it carries WA_DeleteOnClose, so the test must not
    // close it: Qt would then delete an object it does not own.
    SnapshotWindow window(savedRequest(), core::AppPreferences::defaults(), parts());
    window.show();
    settle(window);
    SnapshotWindowCoordinator &session = window.coordinator();
    EXPECT_GE(session.treeFocusToken(), 1);  // shown: the tree asks for the keyboard
    // The request names no focus, and the window starts with init selected.
    EXPECT_EQ(window.inspectorInputs().selectedSummary->name, QStringLiteral("init"));

    // Through the outline, as a click would; a row without a parent in the snapshot sits under init.
    session.performProcessAction(core::ProcessContextAction::expandSubtree, *session.processStore().inspectorSummary(sid(1)));
    settle(window);
    QTreeView *outline = outlineOf(window);
    const QModelIndex idle = hostOf(window)->model()->indexOf(sid(50));
    ASSERT_TRUE(idle.isValid());
    // Moves the current index and replaces the selection with the whole row in one call. The
    // change then runs from the outline to the process store and on to the inspector, which the
    // checks below follow in that order.
    outline->selectionModel()->setCurrentIndex(idle, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    settle(window);
    EXPECT_EQ(session.processStore().selectedIdentity(), sid(50));
    EXPECT_EQ(window.inspectorInputs().selectedSummary->name, QStringLiteral("idle"));
    EXPECT_EQ(session.inspectorStore().overview().data->processName, QStringLiteral("idle"));
    // The window's own pane: the real inspector, read-only, with the overview alone.
    auto *pane = qobject_cast<InspectorPane *>(window.inspectorPane());
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(pane->header()->nameText(), QStringLiteral("idle"));
    EXPECT_FALSE(pane->inputs().showsMetricHistory);
    // Either form is accepted: no tab bar at all, or one that is hidden because there is a single
    // tab.
    EXPECT_TRUE(pane->tabBar() == nullptr || !pane->tabBar()->isVisible());

    // Straight through the store, as keys and actions do.
    session.processStore().select(sid(1));
    settle(window);
    EXPECT_EQ(session.inspectorStore().overview().data->processName, QStringLiteral("init"));
    // Clearing the selection has to clear the details as well, or the inspector would go on
    // showing init.
    session.processStore().select(std::nullopt);
    settle(window);
    EXPECT_FALSE(session.inspectorStore().overview().data.has_value());
    // Compares the whole struct with an otherwise default one, so any field left over from the
    // last selection fails the check.
    EXPECT_EQ(window.inspectorInputs(), (InspectorPaneInputs{.showsMetricHistory = false}));
}

// A document opens with the row selected at the capture: the tree shows that row selected, however deep it
// sits, and the inspector shows that row. A selection the snapshot does not hold shows the empty inspector.
// The tree takes most of the width, as in the main window.
TEST_F(SnapshotWindowTest, TheInspectorShowsWhatTheTreeSelects) {
    const struct Case {
        const char *name;
        std::optional<core::ProcessIdentity> focus;
        const char *shown;  // null: nothing shown
    } cases[] = {
        {"a row under two collapsed rows", sid(11), "editor"},
        {"a root", sid(50), "idle"},
        {"a row the snapshot does not hold", sid(99), nullptr},
    };
    for (const Case &c : cases) {
        // No file is written at this path: the rows come from the request, and the window opens
        // without reading the document again.
        SnapshotWindow window({QUuid::createUuid(), capturedTree(), {}, c.focus, QStringLiteral("/tmp/lunch.qlmsnapshot")},
                              core::AppPreferences::defaults(), parts());
        window.show();
        settle(window);
        auto *pane = qobject_cast<InspectorPane *>(window.inspectorPane());
        ASSERT_NE(pane, nullptr);
        QTreeView *outline = outlineOf(window);
        const QModelIndexList selected = outline->selectionModel()->selectedRows();
        if (c.shown == nullptr) {
            EXPECT_TRUE(selected.isEmpty()) << c.name;
            EXPECT_FALSE(pane->inputs().selectedSummary.has_value()) << c.name;
            EXPECT_FALSE(window.coordinator().inspectorStore().overview().data.has_value()) << c.name;
            // With nothing selected there is no row to compare, and dereferencing the focus
            // against the model would prove nothing.
            continue;
        }
        // Stops here on an empty selection, since front() on an empty list is undefined.
        ASSERT_EQ(selected.size(), 1) << c.name;
        EXPECT_EQ(selected.front(), hostOf(window)->model()->indexOf(*c.focus)) << c.name;
        EXPECT_EQ(pane->header()->nameText(), QString::fromUtf8(c.shown)) << c.name;

        const QList<int> split = window.splitter()->sizes();
        // At least three fifths for the tree, in whole pixels. If the two panes add up to 975, the
        // tree needs 3 * 975 / 5 = 585 and the inspector gets at most 390.
        EXPECT_GE(split[0], 3 * (split[0] + split[1]) / 5) << c.name;
        EXPECT_GE(split[1], SnapshotWindow::kInspectorMinimumWidth) << c.name;
    }
}

// A document whose rows all lie on parent loops, without pid 1, shows every row (each a root, as the loops
// give no row a parent), selects the first and shows it in the inspector.
TEST_F(SnapshotWindowTest, ADocumentWhoseRowsAllLieOnParentLoopsShowsEveryRow) {
    const struct Case {
        const char *name;
        std::vector<std::pair<int32_t, int32_t>> rows;  // pid, parent pid
    } cases[] = {
        {"one loop of ten", {{2, 3}, {3, 4}, {4, 5}, {5, 6}, {6, 7}, {7, 8}, {8, 9}, {9, 10}, {10, 11}, {11, 2}}},
        {"two-row loops", {{2, 3}, {3, 2}, {4, 5}, {5, 4}, {6, 7}, {7, 6}}},
    };
    for (const Case &c : cases) {
        core::SavedTreeSnapshot tree{QUuid::createUuid(), QStringLiteral("looped"), {}, {}};
        // The pairs keep their order in the snapshot, so pid 2 is the first row in both cases.
        for (const auto &[pid, ppid] : c.rows) tree.processes.push_back(srow(pid, ppid, "looped", 1.0));
        SnapshotWindow window({QUuid::createUuid(), tree, {}, std::nullopt, QStringLiteral("/tmp/looped.qlmsnapshot")},
                              core::AppPreferences::defaults(), parts());
        window.show();
        settle(window);
        const ProcessTreeModel *model = hostOf(window)->model();
        // Without an argument rowCount counts the top level only, so 10 and 6 here mean that each
        // row is a root and none is lost in a loop.
        EXPECT_EQ(model->rowCount(), static_cast<int>(c.rows.size())) << c.name;
        const QModelIndexList selected = outlineOf(window)->selectionModel()->selectedRows();
        ASSERT_EQ(selected.size(), 1) << c.name;
        EXPECT_EQ(selected.front(), model->indexOf(sid(2))) << c.name;
        auto *pane = qobject_cast<InspectorPane *>(window.inspectorPane());
        ASSERT_NE(pane, nullptr);
        EXPECT_EQ(pane->header()->nameText(), QStringLiteral("looped")) << c.name;
        EXPECT_EQ(window.coordinator().inspectorStore().overview().state.kind(), Kind::available) << c.name;
    }
}

TEST_F(SnapshotWindowTest, TheInspectorPaneComesFromTheFactory) {
    SnapshotWindowParts p = parts();
    // Filled by the callback below through a reference, so it is declared before the window and is
    // still there while the window is destroyed.
    std::vector<InspectorPaneInputs> shown;
    core::InspectorStore *givenStore = nullptr;
    core::ProcessStore *givenProcesses = nullptr;
    const core::HelperServing *givenHelper = nullptr;
    p.makeInspectorPane = [&](core::InspectorStore &store, core::ProcessStore &processes,
                              const core::HelperServing &absent, QWidget *parent) {
        givenStore = &store;
        givenProcesses = &processes;
        givenHelper = &absent;
        // The factory hands back the widget together with a function that the window calls with
        // new inputs; the plain widget stands for the pane and the function records each call.
        return SnapshotInspectorPane{new QWidget(parent), [&](const InspectorPaneInputs &inputs) { shown.push_back(inputs); }};
    };
    SnapshotWindow window(savedRequest(), core::AppPreferences::defaults(), p);
    EXPECT_EQ(givenStore, &window.coordinator().inspectorStore());
    EXPECT_EQ(givenProcesses, &window.coordinator().processStore());
    ASSERT_NE(givenHelper, nullptr);
    // The pane gets a helper that reports itself as neither installed nor reachable, so nothing in
    // a snapshot window can expect answers from a live one.
    EXPECT_FALSE(givenHelper->isInstalled());
    EXPECT_FALSE(givenHelper->isReachable());
    // The window was neither shown nor settled, so the first inputs have to arrive while it is
    // being built.
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back().selectedSummary->name, QStringLiteral("init"));
    // The plain widget sets no minimum of its own, so the width comes from the window and holds
    // for whatever pane a factory returns.
    EXPECT_GE(window.inspectorPane()->minimumWidth(), 320);
}

TEST_F(SnapshotWindowTest, RendersInLightAndDark) {
    const QDir dir = design::testing::renderFolder("snapshot-gallery");
    // The third: a capture whose rows carry subtree figures of their own, its root selected.
    core::SavedTreeSnapshot figured = capturedTree(QStringLiteral("figures"));
    figured.processes = {figuredRow(1, 0, 8.2, 424.0, 900ull << 20, 3), figuredRow(10, 1, 300.0, 380.0, 600ull << 20, 2),
                         figuredRow(11, 10, 40.0, 40.0, 48ull << 20, 0), figuredRow(12, 10, 35.5, 35.5, 48ull << 20, 0)};
    const struct {
        const char *name;
        SnapshotWindowRequest request;
    } shots[] = {
        {"document", {QUuid::createUuid(), capturedTree(QStringLiteral("lunch")),
                      documentOf(capturedTree()).capture.rowStates, sid(13), QStringLiteral("/tmp/lunch.qlmsnapshot")}},
        {"empty", {QUuid::createUuid(), {QUuid::createUuid(), QStringLiteral("empty"), {}, {}}, {}, std::nullopt, std::nullopt}},
        {"figures", {QUuid::createUuid(), figured, {}, sid(1), std::nullopt}},
    };
    for (const auto &shot : shots) {
        for (const design::testing::Appearance &appearance : design::testing::appearances()) {
            SnapshotWindow window(shot.request, core::AppPreferences::defaults(), parts());
            // Set before the window is shown, so the first paint already uses this appearance.
            window.setPalette(appearance.palette);
            window.show();
            // The empty snapshot has no row 1, so the summary is tested here instead of being
            // dereferenced as in the other tests.
            if (const auto init = window.coordinator().processStore().inspectorSummary(sid(1))) {
                window.coordinator().performProcessAction(core::ProcessContextAction::expandSubtree, *init);
            }
            settle(window);
            const QImage image = window.grab().toImage();
            ASSERT_FALSE(image.isNull());
            EXPECT_TRUE(image.save(dir.filePath(
                QStringLiteral("snapshot-%1-%2.png").arg(QLatin1String(shot.name), QLatin1String(appearance.name)))));
        }
    }
    // Checked once after all the renders, so a warning from any shot or appearance fails the test,
    // with the messages printed.
    EXPECT_TRUE(WarningRecorder::messages().isEmpty()) << WarningRecorder::messages().join('\n').toStdString();
}

// A snapshot saved while the network figures were off was captured from rows that carry zeros in place of
// figures: its window shows no network columns, even with network figures on now; one saved while they were
// measured shows them.
TEST_F(SnapshotWindowTest, ASnapshotSavedWithNetworkFiguresOffShowsNoNetworkColumns) {
    const QDir dir = design::testing::renderFolder("snapshot-gallery");
    core::AppPreferences networkOn = core::AppPreferences::defaults();
    networkOn.networkThroughputEnabled = true;
    for (const bool measured : {false, true}) {
        SCOPED_TRACE(measured ? "measured" : "not measured");
        core::ProcessStore live;
        core::ProcessSnapshot polled{1, capturedTree().processes, {}};
        // Both runs get the same zero figures and differ only in the status set below. The window
        // therefore cannot tell them apart by the numbers, as a measured zero is a real figure.
        for (core::ProcessSummary &row : polled.processes) row.network = core::ProcessNetworkSnapshot{0, 0, 0, 0, 0, 0, true};
        polled.networkStatus = measured ? core::NetworkThroughputStatus::active : core::NetworkThroughputStatus::disabled;
        // The rows pass through a live store and its capture call, because that is where the
        // status decides what a saved row carries. Building the saved rows by hand would bypass
        // the step under test.
        live.applySnapshot(polled);
        const core::SavedTreeSnapshot saved{QUuid::createUuid(), QStringLiteral("network off"),
                                            QDateTime(QDate(2024, 3, 1), QTime(9, 30), Qt::UTC),
                                            live.processSummariesForCapture()};
        // The network preference is on in both runs, so only the capture can turn the columns off.
        SnapshotWindow window({QUuid::createUuid(), saved, {}, sid(1), std::nullopt}, networkOn, parts());
        window.show();
        window.coordinator().performProcessAction(core::ProcessContextAction::expandSubtree,
                                                  *window.coordinator().processStore().inspectorSummary(sid(1)));
        settle(window);
        EXPECT_EQ(window.coordinator().networkThroughputEnabled(), measured);
        auto *outline = qobject_cast<ProcessOutlineView *>(outlineOf(window));
        ASSERT_NE(outline, nullptr);
        const std::vector<ProcessColumn> columns = outline->processHeader()->visibleColumns();
        for (const ProcessColumn column : {ProcessColumn::netIn, ProcessColumn::netOut}) {
            // Both columns have to be there when the figures were measured, and both absent when
            // they were not.
            EXPECT_EQ(std::find(columns.begin(), columns.end(), column) != columns.end(), measured);
        }
        if (!measured) {
            for (const design::testing::Appearance &appearance : design::testing::appearances()) {
                // The same window is given each palette in turn, so this also covers a change of
                // appearance while the window is open; settling lets the change take effect before
                // the grab.
                window.setPalette(appearance.palette);
                settle(window);
                EXPECT_TRUE(window.grab().toImage().save(dir.filePath(
                    QStringLiteral("snapshot-network-off-%1.png").arg(QLatin1String(appearance.name)))));
            }
        }
    }
    EXPECT_TRUE(WarningRecorder::messages().isEmpty()) << WarningRecorder::messages().join('\n').toStdString();
}

}  // namespace
}  // namespace quillmoor::appkit::testing
