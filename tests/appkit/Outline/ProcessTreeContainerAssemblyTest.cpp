// The tree as the windows make it (ProcessTreeContainer::create) over a real store: the model feeds the cells
// through the tree roles, the visible refresh repaints a name cell whose marks changed, the header sorts
// through the store, the pointer reaches the store, the container follows the store, a screen reader reads
// every row, and the whole renders in light and dark.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

#include "../../design/DesignTestSupport.h"
#include "../support/OutlineTestSession.h"
#include "Environment/AccessibilitySettings.h"
#include "Outline/ProcessTreeContainer.h"
#include "Outline/Cells/ProcessTreeRoles.h"
#include "Outline/Cells/ProcessCellContent.h"
#include "Outline/ProcessHeaderView.h"

using namespace quillmoor;
using namespace quillmoor::appkit;
using namespace quillmoor::appkit::testing;
using core::ProcessIdentity;
using core::ProcessStatus;
using core::ProcessSummary;

namespace {

// The second identity field is derived from the pid, so pid 400 gives 1700000000400 and repeated
// polls describe the same process. Memory varies by row: pid 1200 gets 300 + 3 = 303 MiB, and the
// + 3 keeps pid 5400, whose remainder is 0, above zero.
ProcessSummary proc(int32_t pid, int32_t ppid, const char *name, ProcessStatus status = ProcessStatus::sleeping,
                    double cpu = 1.5, uint32_t uid = 1000) {
    return ProcessSummary::make({.identity = {pid, 1'700'000'000'000ull + static_cast<uint64_t>(pid)},
                                 .ppid = ppid,
                                 .uid = uid,
                                 .status = status,
                                 .cpuPercent = cpu,
                                 .rssBytes = 1'048'576ULL * static_cast<uint64_t>(pid % 900 + 3),
                                 .name = QString::fromLatin1(name),
                                 .executablePath = QStringLiteral("/usr/bin/") + QString::fromLatin1(name)});
}

// Must use the same formula as proc(): the second field is part of the identity, so a change in
// only one of the two would make every lookup by id() miss its row.
ProcessIdentity id(int32_t pid) { return {pid, 1'700'000'000'000ull + static_cast<uint64_t>(pid)}; }

// Works on its own copy and empties only the path; uid and status stay as proc() set them.
ProcessSummary unreadable(ProcessSummary summary) {
    summary.executablePath.clear();
    return summary;
}

// GoogleTest builds a new fixture for each test, so store, expansion, search and version start
// fresh. Tests change the store or session, call settle() to let the outline catch up, and only
// then look up rows.
class AssembledTreeTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Selecting a process must not freeze the tree here: one test selects 4100 and then
        // expects its rows to be live.
        store.setFreezeOnSelection(false);
        window.resize(900, 360);
        tree = ProcessTreeContainer::create(store, session, helper, 24, &window);
        // Equals proc()'s default uid, so only systemd and cron, made with uid 0, belong to
        // another user.
        tree.host->model()->setViewerUid(1000);
        tree.container->setGeometry(0, 0, 900, 360);
        // Showing the window also creates its native window; until then windowHandle() is null and
        // the double-click test would have nothing to send its events to.
        window.show();
    }

    // cpu is a base load that the rows scale: with 1.5, systemd and cron show 1.5, make 3,
    // gnome-shell 6 and firefox-esr 18, while the stopped and zombie rows stay at 0. Passing
    // another value changes metrics but not the set of processes.
    void poll(double cpu = 1.5) {
        core::ProcessSnapshot snapshot;
        // Incremented before use, so the first snapshot is version 1 and each later one is higher
        // than the last.
        snapshot.version = ++version;
        // The tree is 1 over 400 and 1200; 1200 over 4100, 5301 and 5400; 4100 over 4180. Other
        // tests rely on this shape: seven rows in all, and four descendants below 1200.
        snapshot.processes = {proc(1, 0, "systemd", ProcessStatus::sleeping, cpu, 0),
                              unreadable(proc(400, 1, "cron", ProcessStatus::sleeping, cpu, 0)),
                              proc(1200, 1, "gnome-shell", ProcessStatus::running, cpu * 4),
                              proc(4100, 1200, "firefox-esr", ProcessStatus::running, cpu * 12),
                              proc(4180, 4100, "Web Content", ProcessStatus::stopped, 0),
                              proc(5301, 1200, "defunct-helper", ProcessStatus::zombie, 0),
                              proc(5400, 1200, "make", ProcessStatus::running, cpu * 2)};
        store.applySnapshot(snapshot);
        settle();
    }

    // The qualified name is required: inside the class a plain settle would find this member,
    // which takes no argument.
    void settle() { appkit::testing::settle(*tree.host); }

    // Names the three processes that have children, which is enough to show all seven rows. A new
    // parent in poll() has to be added here too.
    void expandAll() {
        store.setExpandedIdentities({id(1), id(1200), id(4100)});
        settle();
    }

    // Look the index up again after each settle() instead of keeping it, since a QModelIndex is
    // good only until the model changes.
    QModelIndex row(int32_t pid, ProcessColumn column = ProcessColumn::name) const {
        return tree.host->model()->indexOf(id(pid), ProcessColumnLayout::logicalIndex(column));
    }

    // Members are destroyed in reverse order, so the window and the widgets it owns go before the
    // helper, session and store they were created with. Keep the store first.
    core::ProcessStore store;
    OutlineTestSession session{store};
    FakeHelper helper;
    QWidget window;
    ProcessTreeContainer tree;
    uint64_t version = 0;
};

TEST_F(AssembledTreeTest, TheOutlineCarriesTheCellsHeaderAndContainer) {
    ProcessOutlineView *view = tree.host->view();
    EXPECT_EQ(tree.container->outline(), view);
    EXPECT_NE(qobject_cast<ProcessHeaderView *>(view->header()), nullptr);
    EXPECT_NE(view->itemDelegateForColumn(0), view->itemDelegate());
    EXPECT_FALSE(view->alternatingRowColors());  // the row chrome paints the stripes
    EXPECT_EQ(view->objectName(), QStringLiteral("qlm.processTree"));
}

TEST_F(AssembledTreeTest, TheModelAnswersWhatTheCellsRead) {
    // The restricted mark expected for cron depends on this together with its foreign uid and
    // empty path. It is set before the poll, so the first pass already works without the helper.
    helper.installed = false;
    poll();
    expandAll();
    session.selectProcess(id(4100));
    settle();
    struct Case {
        const char *label;
        int32_t pid;
        ProcessStatus status;
        bool selected;
        bool restricted;
    };
    // Each row is checked for the marks it must lack as well as the one it has: only 4100 may be
    // selected and only 400 restricted.
    const Case cases[] = {
        {"selected", 4100, ProcessStatus::running, true, false},
        {"stopped", 4180, ProcessStatus::stopped, false, false},
        {"zombie", 5301, ProcessStatus::zombie, false, false},
        {"another user's, executable unreadable, no helper", 400, ProcessStatus::sleeping, false, true},
    };
    for (const Case &c : cases) {
        const QModelIndex name = row(c.pid);
        ASSERT_TRUE(name.isValid()) << c.label;
        const QVariant content = name.data(NameCellRole);
        // value() on a variant of another type returns a default-constructed object, so without
        // this stop the checks below could compare against empty content.
        ASSERT_TRUE(content.canConvert<NameCellContent>()) << c.label;
        const NameCellContent cell = content.value<NameCellContent>();
        EXPECT_EQ(cell.name, name.data().toString()) << c.label;
        EXPECT_EQ(cell.selected, c.selected) << c.label;
        EXPECT_EQ(cell.restricted, c.restricted) << c.label;
        EXPECT_EQ(row(c.pid, ProcessColumn::state).data(StatusRole).toUInt(), core::rawValue(c.status)) << c.label;
        // Rows 4180 and 5301 have a CPU load of 0, which must still appear as a value and not as
        // the dash.
        EXPECT_NE(row(c.pid, ProcessColumn::cpu).data().toString(), QStringLiteral("\u2014")) << c.label;
        // Only the name column answers this role; the CPU cell of the same row must return an
        // invalid variant.
        EXPECT_FALSE(row(c.pid, ProcessColumn::cpu).data(NameCellRole).isValid()) << c.label;
        EXPECT_EQ(row(c.pid, ProcessColumn::pid).data(RowStateRole).toInt(),
                  static_cast<int>(core::RowPresentationState::live))
            << c.label;
    }
    // The subprocess count follows the session.
    EXPECT_EQ(row(1200).data(NameCellRole).value<NameCellContent>().subprocessCount, QStringLiteral("4"));
}

TEST_F(AssembledTreeTest, AChangedMarkRepaintsTheNameCellOnTheNextRefresh) {
    session.gutter = false;  // the sparkline repaints the name cell at its own pace
    session.announceEverything();
    poll();
    expandAll();
    // This refresh uses up any differences left from the poll and expansion. The spy is created
    // after it, so it records only what the second refresh reports.
    tree.host->refreshVisibleMetrics();  // texts as they are now
    QSignalSpy changes(tree.host->model(), &QAbstractItemModel::dataChanged);
    tree.host->refreshVisibleMetrics();
    // Reads the spy by reference, so each call judges the signals recorded up to then. One
    // dataChanged can cover a block of cells, so a row counts as changed when the block has the
    // same parent and its row and column ranges include the name cell.
    const auto nameChanged = [&](int32_t pid) {
        const QModelIndex name = row(pid);
        for (const auto &change : changes) {
            const QModelIndex topLeft = change[0].value<QModelIndex>();
            const QModelIndex bottomRight = change[1].value<QModelIndex>();
            if (topLeft.parent() == name.parent() && topLeft.row() <= name.row() && name.row() <= bottomRight.row() &&
                topLeft.column() <= name.column() && name.column() <= bottomRight.column()) {
                return true;
            }
        }
        return false;
    };
    EXPECT_FALSE(nameChanged(5400));  // nothing changed: no notice
    store.togglePin(id(5400));
    settle();
    // Drops whatever the pin and the settling emitted, so a notice found below must come from the
    // refresh itself.
    changes.clear();
    tree.host->refreshVisibleMetrics();
    EXPECT_TRUE(nameChanged(5400));
    // The notice must stay with the pinned row; its parent 1200 kept its marks and is not
    // repainted.
    EXPECT_FALSE(nameChanged(1200));
    EXPECT_TRUE(row(5400).data(NameCellRole).value<NameCellContent>().pinned);
}

TEST_F(AssembledTreeTest, AHeaderClickSortsThroughTheStoreAndTheTitleFollows) {
    poll();
    ProcessHeaderView *header = tree.host->view()->processHeader();
    // Emits the header's signal directly, so this covers the path from signal to store and not the
    // mouse handling. The sort mode is checked before settle() because the store must have it at
    // once; the title follows with the next pass.
    emit header->columnClicked(ProcessColumn::pid);
    EXPECT_EQ(store.sortMode(), core::TreeSortMode::pid);
    settle();
    // The trailing space requires something after the base title on the sorted column, while the
    // unsorted column must show its base title alone.
    EXPECT_TRUE(header->title(ProcessColumn::pid).startsWith(QStringLiteral("PID ")));
    EXPECT_EQ(header->title(ProcessColumn::treeCPU), ProcessColumnLayout::baseTitle(ProcessColumn::treeCPU));
}

TEST_F(AssembledTreeTest, ThePointerOverTheTreeReachesTheStore) {
    poll();
    QWidget *viewport = tree.host->view()->viewport();
    QEvent enter(QEvent::Enter);
    // sendEvent delivers before it returns, so the store can be checked straight away without
    // settling.
    QApplication::sendEvent(viewport, &enter);
    EXPECT_TRUE(store.isPointerOverTree());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(viewport, &leave);
    EXPECT_FALSE(store.isPointerOverTree());
}

// A double click enters the subtree focus of exactly the row under the pointer, and selects it: a top-level
// row, a row further down, and search results with their ancestors opened around them.
TEST_F(AssembledTreeTest, ADoubleClickFocusesTheSubtreeOfTheRowUnderThePointer) {
    // Until this call the container shows its placeholder page instead of the tree, and the clicks
    // would not land on a row.
    store.markLiveTreeDisplayReady();
    ProcessOutlineView *view = tree.host->view();
    struct Case {
        const char *query;
        int32_t pid;
    };
    // "web" has to find "Web Content" regardless of case, and its row 4180 lies below 1, 1200 and
    // 4100; "cron" has only 1 above it. The empty query covers the tree without a search.
    for (const Case &c : {Case{"", 1200}, Case{"", 5400}, Case{"web", 4180}, Case{"make", 5400}, Case{"cron", 400}}) {
        SCOPED_TRACE(std::string(c.query) + " " + std::to_string(c.pid));
        store.setSearchQuery(QString::fromLatin1(c.query));
        poll();
        expandAll();
        const QModelIndex index = row(c.pid);
        ASSERT_TRUE(index.isValid());
        // The click position comes from the row's visible rectangle, so the row must be scrolled
        // into view and settled before that is measured.
        view->scrollTo(index);
        settle();
        // Through the window, as the platform delivers it: press, release, press, release; Qt makes the second
        // press the double click.
        const QPoint centre = view->viewport()->mapTo(&window, view->visualRect(index).center());
        QTest::mouseDClick(window.windowHandle(), Qt::LeftButton, Qt::NoModifier, centre);
        settle();
        EXPECT_EQ(store.focusedIdentity(), std::optional<ProcessIdentity>(id(c.pid)));
        EXPECT_EQ(store.selectedIdentity(), std::optional<ProcessIdentity>(id(c.pid)));
        while (store.focusedIdentity()) store.popSubtreeFocus();
        // The focus has to be gone before the next case: one left on 5400 would keep 4180, which
        // lies outside that subtree, from being found.
        settle();
    }
}

TEST_F(AssembledTreeTest, TheContainerFollowsTheStoreAfterEachPass) {
    using Message = ProcessTreeContainerPresentation::Message;
    using Page = ProcessTreeContainerPresentation::Page;
    poll();
    EXPECT_EQ(tree.container->presentation().page, Page::placeholder);  // until the coordinator says ready
    store.markLiveTreeDisplayReady();
    settle();
    EXPECT_EQ(tree.container->presentation().page, Page::liveTree);
    EXPECT_EQ(tree.container->presentation().message, Message::none);

    store.setSearchQuery(QStringLiteral("no-such-process"));
    settle();
    EXPECT_EQ(tree.container->presentation().message, Message::noMatches);
    EXPECT_EQ(tree.container->presentation().messageBody, QStringLiteral("no-such-process"));

    // Ending the search and freezing share one pass: the no-matches message must go while the
    // frozen marks appear. The toggle turns freezing on because nothing has frozen this new store
    // before.
    store.setSearchQuery(QString());
    store.toggleFreeze();
    settle();
    EXPECT_EQ(tree.container->presentation().message, Message::none);
    EXPECT_TRUE(tree.container->presentation().frozenScrim);
    EXPECT_TRUE(tree.container->presentation().frozenBorder);
}

TEST_F(AssembledTreeTest, AScreenReaderReadsTheNameAndPidOfEveryRow) {
    poll();
    expandAll();
    // Qt's accessibility cache owns the returned interface, so the test must not delete it.
    QAccessibleInterface *outline = QAccessible::queryAccessibleInterface(tree.host->view());
    ASSERT_NE(outline, nullptr);
    QAccessibleTableInterface *table = outline->tableInterface();
    ASSERT_NE(table, nullptr);
    const auto rows = shownRows(*tree.host->view(), IdentityRole);
    ASSERT_EQ(rows.size(), 7u);
    // The table counts only rows whose ancestors are open, which is why expandAll() comes first.
    // Table row r then matches entry r of the shown rows.
    ASSERT_EQ(table->rowCount(), 7);
    for (int r = 0; r < table->rowCount(); ++r) {
        QAccessibleInterface *cell = table->cellAt(r, 0);
        ASSERT_NE(cell, nullptr) << r;
        const QString spoken = cell->text(QAccessible::Name);
        const QModelIndex index = tree.host->model()->indexOf(rows[static_cast<size_t>(r)]);
        // For pid 4100 the text must begin "firefox-esr, PID 4100"; what follows is left open, so
        // further details can be spoken without breaking this check.
        EXPECT_TRUE(spoken.startsWith(index.data().toString() + QStringLiteral(", PID ") +
                                      QString::number(rows[static_cast<size_t>(r)].pid)))
            << spoken.toStdString();
    }
}

// In UI-test runs every row carries its automation identifier where an AT-SPI client reads it (the cell's
// accessible description); in ordinary runs the rows carry none.
TEST_F(AssembledTreeTest, InUITestRunsEveryRowCarriesItsIdentifierForAccessibilityClients) {
    poll();
    expandAll();
    const QByteArray saved = qgetenv("QLM_UI_TEST");
    // qgetenv returns an empty array both for an unset variable and for an empty one, so this flag
    // decides whether the end of the test restores the value or removes the variable.
    const bool wasSet = qEnvironmentVariableIsSet("QLM_UI_TEST");
    QAccessibleInterface *outline = QAccessible::queryAccessibleInterface(tree.host->view());
    ASSERT_NE(outline, nullptr);
    QAccessibleTableInterface *table = outline->tableInterface();
    ASSERT_NE(table, nullptr);
    const auto rows = shownRows(*tree.host->view(), IdentityRole);
    ASSERT_EQ(table->rowCount(), static_cast<int>(rows.size()));
    // Both rounds query the same table with no pass in between, so the description must follow the
    // variable when it is read, not when the row was made.
    for (const bool uiTest : {true, false}) {
        SCOPED_TRACE(uiTest ? "UI test" : "ordinary run");
        if (uiTest) {
            qputenv("QLM_UI_TEST", "1");
        } else {
            qunsetenv("QLM_UI_TEST");
        }
        for (int r = 0; r < table->rowCount(); ++r) {
            QAccessibleInterface *cell = table->cellAt(r, 0);
            ASSERT_NE(cell, nullptr) << r;
            const QString expected =
                uiTest ? QStringLiteral("qlm.processRow.") + QString::number(rows[static_cast<size_t>(r)].pid) : QString();
            EXPECT_EQ(cell->text(QAccessible::Description), expected) << r;
            // The other columns' cells do not repeat it, so a lookup by identifier finds one element per row.
            QAccessibleInterface *pidCell = table->cellAt(r, ProcessColumnLayout::logicalIndex(ProcessColumn::pid));
            ASSERT_NE(pidCell, nullptr) << r;
            EXPECT_TRUE(pidCell->text(QAccessible::Description).isEmpty()) << r;
        }
    }
    if (wasSet) {
        qputenv("QLM_UI_TEST", saved);
    } else {
        qunsetenv("QLM_UI_TEST");
    }
}

// The outline as a user sees it, in light and dark, for looking at after a run.
TEST_F(AssembledTreeTest, RendersInLightAndDark) {
    // Created first so that warnings from the polls, the expansion and both renderings are all
    // recorded; the last check expects none.
    design::testing::WarningRecorder warnings;
    // This setting is shared by the whole process, not owned by the fixture, so it is switched off
    // again after rendering.
    design::AccessibilitySettings::shared().setReduceMotion(true);
    helper.installed = false;
    session.zebra = true;
    session.network = true;
    session.announceEverything();
    // Three polls with base loads 1.5, 2.5 and 3.5 give the sparklines a slope: firefox-esr goes
    // through 18, 30 and 42.
    for (int pass = 0; pass < 3; ++pass) poll(1.5 + pass);  // sparkline samples
    store.markLiveTreeDisplayReady();
    expandAll();
    // With this pin and the selection below, one picture shows pinned, selected, restricted,
    // stopped and zombie rows together.
    store.togglePin(id(4100));
    session.selectProcess(id(5400));
    settle();
    tree.host->view()->setFocus();
    QApplication::setActiveWindow(&window);
    QApplication::processEvents();
    const QDir dir = design::testing::renderFolder("outline-gallery");
    for (const auto &appearance : design::testing::appearances()) {
        window.setPalette(appearance.palette);
        // Lets the widgets handle the palette change before the grab, so the image shows this
        // appearance and not the previous one.
        QApplication::processEvents();
        const QImage image = window.grab().toImage();
        ASSERT_FALSE(image.isNull());
        EXPECT_TRUE(
            image.save(dir.filePath(QStringLiteral("outline-real-%1.png").arg(QLatin1String(appearance.name)))));
    }
    design::AccessibilitySettings::shared().setReduceMotion(false);
    EXPECT_TRUE(design::testing::WarningRecorder::messages().isEmpty())
        << design::testing::WarningRecorder::messages().join(QLatin1Char('\n')).toStdString();
}

}  // namespace
