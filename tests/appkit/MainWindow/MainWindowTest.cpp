// The whole main window: its parts and sizes, how session changes reach it, what it reports, what a
// screen reader finds, and renders in light and dark.
#include <QAccessible>
#include <QComboBox>
#include <QDir>
#include <QHeaderView>
#include <QSignalSpy>
#include <QSplitter>
#include <QStandardItemModel>
#include <QTest>
#include <QToolButton>
#include <QTreeView>
#include <gtest/gtest.h>

#include "../../core/support/PollFixtures.h"
#include "../../core/support/ProcessFixtures.h"
#include "../../design/DesignTestSupport.h"
#include "../support/InspectorPlaceholderPane.h"
#include "Environment/DesignEnvironment.h"
#include "FakeMainWindowSession.h"
#include "MainWindow/MainWindow.h"
#include "MainWindow/MainWindowToolbar.h"
#include "MainWindow/SidebarView.h"
#include "MainWindow/ToolbarSearchField.h"

using namespace quillmoor::appkit;
using namespace quillmoor::appkit::testing;
using namespace quillmoor::core::testing;
using quillmoor::core::PollingPresentationState;
using quillmoor::core::ProcessSummary;
using quillmoor::design::QlmDensity;

namespace {

// Checks a MainWindow built on a fake session: the session's store and prefs are the input, and
// its recorded calls and reported states, the window's own signals and its widgets are the output.
// A helper polls a small process tree into the store, another can turn that store into an outline,
// and a third adds an inspector pane that follows it. Changes reach the window on the next event
// loop turn, so tests run processEvents() before they look. In each test the session is declared
// before the window, because the window and the inspector's connection refer to it until they are
// destroyed.
void fixtureTree(quillmoor::core::ProcessStore &store) {
    // Switched off before the first poll so that the tests which select a process do not freeze
    // the tree by doing so.
    store.setFreezeOnSelection(false);
    // Each row gives pid, parent pid, name, CPU percent and memory in bytes. A shift by 20 turns
    // MiB into bytes: 1200ull << 20 is 1,258,291,200. The parents make two deeper branches, 1 >
    // 412 > 977 > 1010 and 1 > 640 > 2200 > 2210.
    std::vector<ProcessSummary> rows = {
        row(1, 0, "systemd", 0.4, 12 << 20),        row(412, 1, "gnome-shell", 6.2, 380ull << 20),
        row(977, 412, "firefox", 18.5, 1200ull << 20), row(1010, 977, "Web Content", 9.1, 410ull << 20),
        row(1011, 977, "Web Content", 2.3, 220ull << 20), row(640, 1, "sshd", 0, 9 << 20),
        row(2200, 640, "bash", 0.1, 6 << 20),        row(2210, 2200, "vim", 0.8, 24 << 20),
        row(88, 1, "journald", 0.2, 40 << 20),       row(120, 1, "NetworkManager", 0.1, 18 << 20),
    };
    for (auto &r : rows) r.executablePath = QStringLiteral("/usr/bin/") + r.name;
    store.applySnapshot(poll(1, rows));
    // The same rows again as the next poll, so no process starts or ends between the two.
    store.applySnapshot(poll(2, rows));
}

// Stands in for the outline: the store's rows with name, pid, CPU and memory.
QTreeView *fixtureOutline(quillmoor::core::ProcessStore &store) {
    // Has no owner until the view exists; setParent() below hands it over.
    auto *model = new QStandardItemModel(0, 4);
    model->setHorizontalHeaderLabels({QStringLiteral("Name"), QStringLiteral("PID"), QStringLiteral("CPU"),
                                      QStringLiteral("Memory")});
    // Maps a pid to the name cell of its row, the item that child rows are appended to.
    std::map<int32_t, QStandardItem *> items;
    std::vector<ProcessSummary> ordered;
    for (const auto &[identity, summary] : store.processesByIdentity()) ordered.push_back(summary);
    // Sorting by pid gives the outline a fixed order and, with these rows, puts each parent before
    // its children: 412 is placed before 977, and 977 before 1010 and 1011.
    std::sort(ordered.begin(), ordered.end(), [](const auto &a, const auto &b) { return a.identity.pid < b.identity.pid; });
    for (const ProcessSummary &s : ordered) {
        QList<QStandardItem *> cells{new QStandardItem(s.name), new QStandardItem(QString::number(s.identity.pid)),
                                     new QStandardItem(QString::number(s.cpuPercent, 'f', 1)),
                                     new QStandardItem(QString::number(s.rssBytes >> 20) + QStringLiteral(" MB"))};
        // A parent that has not been placed yet counts as missing, and the row goes to the top
        // level. That is how pid 1 gets there, as no row has pid 0. A parent with a higher pid
        // than its child would also leave the child at the top.
        const auto parent = items.find(s.ppid);
        (parent == items.end() ? model->invisibleRootItem() : parent->second)->appendRow(cells);
        // Only the name cell is kept, since a QTreeView shows the children of column 0 and ignores
        // those of other columns.
        items[s.identity.pid] = cells[0];
    }
    auto *view = new QTreeView();
    view->setObjectName(QStringLiteral("qlm.processTree"));
    view->setAccessibleName(QStringLiteral("Processes"));
    view->setModel(model);
    // setModel() does not take ownership, so the model is made a child of the view and is deleted
    // with it.
    model->setParent(view);
    // Expands the rows that exist now, so it has to come after the model is filled and set.
    view->expandAll();
    // Section 0 exists only once the model is set. The name column takes the spare width, and the
    // last section's own stretching is turned off below so that the memory column does not compete
    // for it.
    view->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    view->header()->setStretchLastSection(false);
    return view;
}

// The window's parts with the light inspector stand-in, which follows the session's store as the real pane
// does, so the inspector column shows the selection.
MainWindowParts withInspector(FakeMainWindowSession &session, MainWindowParts parts) {
    auto *inspector = new InspectorPlaceholderPane();
    // Reads the session anew at each call. The session is held by reference and must outlive the
    // pane.
    const auto show = [inspector, &session] {
        inspector->setInputs(InspectorPaneInputs::from(session.store, session.networkThroughputEnabled()));
    };
    // The connection below reports later changes only, so the first state is shown by hand.
    show();
    // With the pane as context object, the connection ends when the pane is destroyed.
    QObject::connect(&session.store, &quillmoor::core::ProcessStore::changed, inspector, show);
    parts.inspectorPane = inspector;
    return parts;
}

// Matches a part of the message, so whatever the platform plugin prints around it does not matter.
bool isAllowedPlatformMessage(const QString &message) {
    // The offscreen platform cannot pass a window's minimum size on; a real one can.
    return message.contains(QStringLiteral("does not support propagateSizeHints"));
}

QStringList unexpectedWarnings() {
    QStringList out;
    for (const QString &m : quillmoor::design::testing::WarningRecorder::messages()) {
        if (!isAllowedPlatformMessage(m)) out << m;
    }
    return out;
}

}  // namespace

// Only the inspector is passed in, so the tree container checked here is the window's own. The
// window is not shown: sizes and names have to be right after construction.
TEST(MainWindowTest, PartsSizesAndIdentifiers) {
    FakeMainWindowSession session;
    MainWindow window(session, withInspector(session, {}));
    EXPECT_EQ(window.objectName(), QStringLiteral("qlm.mainWindow"));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Quillmoor Explorer"));
    EXPECT_EQ(window.size(), QSize(1200, 720));
    EXPECT_EQ(window.minimumSize(), QSize(880, 540));
    QSplitter *split = window.splitter();
    ASSERT_EQ(split->count(), 3);
    EXPECT_EQ(split->widget(0), window.sidebar());
    EXPECT_EQ(split->widget(1), window.treeContainer());
    EXPECT_EQ(split->widget(2), window.inspectorPane());
    EXPECT_EQ(window.treeContainer()->objectName(), QStringLiteral("qlm.processTree"));
    EXPECT_EQ(window.inspectorPane()->objectName(), QStringLiteral("qlm.inspector"));
    // At their least widths the panes need 480 + 320 + 200 = 1000 pixels, which the default width
    // of 1200 holds.
    EXPECT_GE(window.treeContainer()->minimumWidth(), 480);
    EXPECT_GE(window.inspectorPane()->minimumWidth(), 320);
    EXPECT_EQ(window.sidebar()->minimumWidth(), 200);
    EXPECT_EQ(window.sidebar()->maximumWidth(), 280);
    EXPECT_EQ(window.sidebar()->sizeHint().width(), 220);
}

TEST(MainWindowTest, GivenPartsAreUsed) {
    FakeMainWindowSession session;
    fixtureTree(session.store);
    auto *tree = new QTreeView();
    auto *inspector = new QWidget();
    MainWindow window(session, {.treeContainer = tree, .inspectorPane = inspector});
    EXPECT_EQ(window.treeContainer(), tree);
    EXPECT_EQ(window.inspectorPane(), inspector);
    // The minimum width is applied to a tree handed in from outside as well; a bare QTreeView has
    // none.
    EXPECT_EQ(tree->minimumWidth(), 480);

    session.toggleInspector();
    QCoreApplication::processEvents();
    // isHidden() tells that the pane itself was hidden. isVisible() would be false in any case,
    // because the window is not on screen.
    EXPECT_TRUE(inspector->isHidden());
}

TEST(MainWindowTest, AnnouncedChangesReachTheWindowOnTheNextTurn) {
    FakeMainWindowSession session;
    fixtureTree(session.store);
    MainWindow window(session, withInspector(session, {}));
    QSignalSpy rowHeights(&window, &MainWindow::treeRowHeightChanged);
    EXPECT_EQ(window.treeRowHeight(), 26);

    // Density names are case-sensitive: "Compact" is not recognised and falls back to the
    // comfortable height of 26, not to 22.
    struct Case {
        const char *density;
        int rowHeight;
        QlmDensity environment;
    } cases[] = {{"compact", 22, QlmDensity::compact},
                 {"roomy", 32, QlmDensity::roomy},
                 {"Compact", 26, QlmDensity::comfortable},
                 {"comfortable", 26, QlmDensity::comfortable}};
    for (const Case &c : cases) {
        // A plain field that announces nothing when written, hence the changed() signal emitted by
        // hand.
        session.prefs.density = QString::fromLatin1(c.density);
        emit session.changed();
        QCoreApplication::processEvents();
        EXPECT_EQ(window.treeRowHeight(), c.rowHeight) << c.density;
        // Asked of the sidebar, to show that the density reaches the window's parts and not just
        // the row height.
        EXPECT_EQ(quillmoor::design::DesignEnvironment::density(window.sidebar()), c.environment) << c.density;
    }
    // The fourth case leaves the height at 26, and an unchanged height sends no signal.
    EXPECT_EQ(rowHeights.size(), 3);  // 22, 32, back to 26

    // Two changes of different origin, one from the session and one from the store, are both
    // picked up in a single turn.
    session.setSidebarVisible(false);
    session.store.setSearchQuery(QStringLiteral("fire"));
    QCoreApplication::processEvents();
    EXPECT_TRUE(window.sidebar()->isHidden());
    EXPECT_EQ(window.toolbar()->searchField()->text(), QStringLiteral("fire"));
    session.setSidebarVisible(true);
    QCoreApplication::processEvents();
    EXPECT_FALSE(window.sidebar()->isHidden());
}

TEST(MainWindowTest, ShowingAndHidingReportPresentationAndStartTheInspector) {
    FakeMainWindowSession session;
    fixtureTree(session.store);
    // Selected before the window exists, so that showing it has a selection to load.
    session.store.select(id(977));
    MainWindow window(session, withInspector(session, {}));
    QSignalSpy appeared(&window, &MainWindow::appeared);
    QSignalSpy disappeared(&window, &MainWindow::disappeared);
    EXPECT_TRUE(session.calls.isEmpty());  // nothing before the window is on screen

    window.show();
    window.activateWindow();
    // Waits for activation, not just exposure, because the state expected below is the active one.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    EXPECT_EQ(appeared.size(), 1);
    // Compares the whole list: one reload, then one catch-up, in that order and with nothing else
    // called.
    EXPECT_EQ(session.calls, (QStringList{"reloadInspectorSelection", "catchUpInspectorDetailsIfNeeded"}));
    // Stops the test here if nothing was reported, since back() on an empty container is
    // undefined. Only the last state is compared, as others may be reported on the way to
    // activation.
    ASSERT_FALSE(session.reportedStates.empty());
    EXPECT_EQ(session.reportedStates.back(), PollingPresentationState::active);

    session.calls.clear();
    session.store.select(id(412));
    QCoreApplication::processEvents();
    EXPECT_EQ(session.calls, QStringList{"reloadInspectorSelection"});

    window.hide();
    // Hiding is reported within hide() itself; no event loop turn is needed.
    EXPECT_EQ(disappeared.size(), 1);
    EXPECT_EQ(session.reportedStates.back(), PollingPresentationState::hiddenOrMiniaturized);
}

TEST(MainWindowTest, ScreenReaderFindsEveryControlByName) {
    FakeMainWindowSession session;
    fixtureTree(session.store);
    session.store.setPinnedIdentities({id(977)});
    MainWindow window(session, withInspector(session, {.treeContainer = fixtureOutline(session.store)}));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    // Walk the accessible tree and collect (role, name) of every element.
    QStringList named;
    QList<QAccessibleInterface *> unnamedControls;
    // A std::function, because the walk calls itself. The depth limit ends it even if the
    // accessible tree should loop.
    std::function<void(QAccessibleInterface *, int)> walk = [&](QAccessibleInterface *node, int depth) {
        if (!node || depth > 40) return;
        const QString name = node->text(QAccessible::Name);
        const QAccessible::Role role = node->role();
        // Names are collected from invisible elements too, whereas the check below excuses an
        // unnamed control that is invisible.
        if (!name.isEmpty()) named << name;
        const bool control = role == QAccessible::PushButton || role == QAccessible::ButtonMenu ||
                             role == QAccessible::ComboBox || role == QAccessible::EditableText ||
                             role == QAccessible::CheckBox;
        if (control && name.isEmpty() && node->state().invisible == 0) unnamedControls << node;
        for (int i = 0; i < node->childCount(); ++i) walk(node->child(i), depth + 1);
    };
    walk(QAccessible::queryAccessibleInterface(&window), 0);
    for (QAccessibleInterface *node : unnamedControls) {
        // A non-fatal failure, so one run lists every unnamed control. object() can be null for
        // elements without a QObject of their own, such as cells of an item view.
        ADD_FAILURE() << "unnamed control " << node->role() << " "
                      << (node->object() ? node->object()->metaObject()->className() : "")
                      << qPrintable(node->object() ? node->object()->objectName() : QString());
    }
    for (const QString &expected : {QStringLiteral("Search by name, pid, or path"), QStringLiteral("Toggle inspector"),
                                    QStringLiteral("Freeze the tree"), QStringLiteral("Clear search"),
                                    // On Linux a combo box is read by its current choice.
                                    QStringLiteral("1 second"),
                                    QStringLiteral("Sidebar"), QStringLiteral("Pinned"), QStringLiteral("firefox"),
                                    QStringLiteral("Inspector")}) {
        EXPECT_TRUE(named.contains(expected)) << qPrintable(expected);
    }
}

TEST(MainWindowTest, RendersInLightAndDark) {
    using namespace quillmoor::design::testing;
    const QDir folder = renderFolder("app-gallery");
    for (const Appearance &appearance : appearances()) {
        // Created before either window of this round and alive until its end, so it covers the
        // building and painting of both.
        WarningRecorder warnings;
        FakeMainWindowSession session;
        fixtureTree(session.store);
        // The states are stacked so that a single picture shows pins, a selection, the frozen
        // state, a focused subtree, a saved snapshot, a saved filter and a search.
        session.store.setPinnedIdentities({id(977), id(2210)});
        session.store.select(id(977));
        session.store.setFrozen(true);
        session.store.enterSubtreeFocus(id(412));
        session.prefs.savedTreeSnapshots = {savedSnapshot({row(1, 0, "systemd"), row(5, 1, "old")})};
        session.prefs.savedFilters = {{QUuid::createUuid(), QStringLiteral("Browsers"), QStringLiteral("firefox")}};
        session.store.setSearchQuery(QStringLiteral("fire"));
        MainWindow window(session, withInspector(session, {.treeContainer = fixtureOutline(session.store)}));
        // Set before show(), so that the first painting already uses this appearance.
        window.setPalette(appearance.palette);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        QCoreApplication::processEvents();
        const QImage image = window.grab().toImage();
        // A grab is measured in device pixels: at a ratio of 2 the image is 2400 × 1440.
        EXPECT_EQ(image.size(), QSize(1200, 720) * window.devicePixelRatio());
        const QString path = folder.filePath(QStringLiteral("main-window-%1.png").arg(QLatin1String(appearance.name)));
        ASSERT_TRUE(image.save(path)) << qPrintable(path);
        EXPECT_TRUE(unexpectedWarnings().isEmpty()) << qPrintable(unexpectedWarnings().join(u'\n'));

        // Empty window: nothing pinned, saved or selected.
        FakeMainWindowSession empty;
        MainWindow bare(empty, withInspector(empty, {}));
        bare.setPalette(appearance.palette);
        bare.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&bare));
        QCoreApplication::processEvents();
        ASSERT_TRUE(bare.grab().toImage().save(
            folder.filePath(QStringLiteral("main-window-empty-%1.png").arg(QLatin1String(appearance.name)))));
        EXPECT_TRUE(unexpectedWarnings().isEmpty()) << qPrintable(unexpectedWarnings().join(u'\n'));
    }
}
