// The outline host over a real store and an offscreen view: identity-exact lookups, the hovered row, drags,
// reload accounting, selection suppression, the queued reaction to the store, hidden columns, the metric
// cache of ended processes, network cells following the sampling state, the pointer hold, the selection
// across the indentation, the repaint of a row's chrome there, and what a screen reader reads.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPaintEvent>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>
#include <QUuid>
#include <QWidget>

#include <cstdlib>
#include <functional>
#include <string_view>

#include "../support/OutlineTestSession.h"
#include "Instrumentation/PollPipelineCounters.h"
#include "Snapshots/SavedTreeSnapshot.h"
#include "Inspection/ExecutableFactsWatch.h"
#include "Inspection/InspectorTexts.h"
#include "Outline/ProcessOutlineContextMenu.h"
#include "Outline/ProcessOutlineHost.h"
#include "Outline/ProcessOutlineView.h"
#include "Outline/ProcessTreeContainer.h"
#include "Outline/Cells/ProcessTreeRoles.h"
#include "Outline/SelectionPropagationGuard.h"
#include "Outline/Cells/ProcessCellConfiguration.h"
#include "../../design/DesignTestSupport.h"

using namespace quillmoor;
using namespace quillmoor::appkit;
using namespace quillmoor::appkit::testing;
using core::ProcessIdentity;
using core::ProcessSummary;

namespace {

ProcessSummary proc(int32_t pid, int32_t ppid, uint64_t start, const char *name, double cpu = 1,
                    const char *path = "/usr/bin/tool") {
    return ProcessSummary::make({.identity = {pid, start},
                                 .ppid = ppid,
                                 .uid = 1000,
                                 .status = core::ProcessStatus::sleeping,
                                 .cpuPercent = cpu,
                                 .rssBytes = 4096ULL * static_cast<uint64_t>(pid),
                                 .name = QString::fromLatin1(name),
                                 .executablePath = QString::fromLatin1(path)});
}

// Whether a dataChanged notice (its two indexes, as a signal spy records them) covers the cell.
bool noticeCovers(const QList<QVariant> &notice, const QModelIndex &cell) {
    const auto topLeft = notice[0].value<QModelIndex>();
    const auto bottomRight = notice[1].value<QModelIndex>();
    return topLeft.parent() == cell.parent() && topLeft.row() <= cell.row() && cell.row() <= bottomRight.row() &&
           topLeft.column() <= cell.column() && cell.column() <= bottomRight.column();
}

class OutlineHostTest : public ::testing::Test {
protected:
    void SetUp() override {
        core::PollPipelineCounters::resetForTesting();
        store.setFreezeOnSelection(false);
        window.resize(800, 400);
        host = new ProcessOutlineHost(store, session, helper, &window);
        QObject::connect(host, &ProcessOutlineHost::userSelected, &session, &OutlineTestSession::selectProcess);
        host->view()->setGeometry(0, 0, 800, 400);
        host->setPointerLocator([this] { return pointer; });
        window.show();
    }

    void poll(std::vector<ProcessSummary> rows, std::vector<core::ProcessMutation> mutations = {}) {
        core::ProcessSnapshot snapshot;
        snapshot.version = ++version;
        snapshot.processes = std::move(rows);
        snapshot.mutations = std::move(mutations);
        store.applySnapshot(snapshot);
        settle();
    }

    void settle() { appkit::testing::settle(*host); }

    std::vector<ProcessSummary> family(double cpu = 1) {
        return {proc(1, 0, 10, "init", cpu), proc(20, 1, 20, "bash", cpu), proc(30, 1, 30, "sshd", cpu),
                proc(40, 20, 40, "vim", cpu)};
    }

    void expandAll() {
        store.setExpandedIdentities({{1, 10}, {20, 20}});
        settle();
    }

    core::ProcessStore store;
    OutlineTestSession session{store};
    FakeHelper helper;
    QWidget window;
    ProcessOutlineHost *host = nullptr;
    std::optional<QPoint> pointer;
    uint64_t version = 0;
};

TEST_F(OutlineHostTest, ASelectedProcessThatEndedNeverSelectsTheProcessThatReusedItsPid) {
    poll(family());
    expandAll();
    session.selectProcess(ProcessIdentity{40, 40});
    settle();
    ASSERT_EQ(host->outlineSelectedIdentity(), (ProcessIdentity{40, 40}));

    // pid 40 ends and is reused at once by an unrelated process under the same parent.
    auto rows = family();
    rows.back() = proc(40, 20, 99, "rm");
    poll(rows);
    EXPECT_EQ(host->model()->cachedItem({40, 40}), nullptr);
    ASSERT_NE(host->model()->cachedItem({40, 99}), nullptr);
    EXPECT_NE(host->outlineSelectedIdentity(), (ProcessIdentity{40, 99}));
    EXPECT_FALSE(host->model()->indexOf(ProcessIdentity{40, 40}).isValid());
}

TEST_F(OutlineHostTest, TheHoveredRowIsTakenFromThePointerOnEveryRefresh) {
    poll(family());
    expandAll();
    const QModelIndex third = host->model()->indexOf(ProcessIdentity{40, 40});
    ASSERT_TRUE(third.isValid());
    struct Case {
        const char *name;
        std::optional<QPoint> pointer;
        std::optional<ProcessIdentity> hovered;
    };
    const Case cases[] = {
        {"over a row that is not the first", host->view()->visualRect(third).center(), ProcessIdentity{40, 40}},
        {"over the first row", host->view()->visualRect(host->model()->index(0, 0)).center(), ProcessIdentity{1, 10}},
        {"below the last row", QPoint(10, 390), std::nullopt},
        {"outside the tree", std::nullopt, std::nullopt},
    };
    for (const auto &c : cases) {
        pointer = c.pointer;
        host->refreshVisibleMetrics();
        EXPECT_EQ(host->hoveredIdentity(), c.hovered) << c.name;
        EXPECT_EQ(host->model()->indexOf(ProcessIdentity{40, 40}).data(HoveredRole).toBool(),
                  (c.hovered == ProcessIdentity{40, 40}))
            << c.name;
    }
}

// A click on the disclosure triangle opens or closes the row and, once the button is up, selects it; a click
// anywhere else on a row selects it as before.
TEST_F(OutlineHostTest, AClickOnADisclosureTriangleSelectsItsRowOnRelease) {
    poll(family());
    store.setExpandedIdentities({{1, 10}});
    settle();
    ProcessOutlineView *view = host->view();
    const auto triangleOf = [&](const ProcessIdentity &identity) {
        const QRect cell = view->visualRect(host->model()->indexOf(identity));
        return QPoint(cell.left() - view->indentation() / 2, cell.center().y());
    };
    const auto nameOf = [&](const ProcessIdentity &identity) {
        return view->visualRect(host->model()->indexOf(identity)).center();
    };
    const ProcessIdentity bash{20, 20}, sshd{30, 30}, init{1, 10};
    const struct {
        const char *name;
        ProcessIdentity selectedBefore;
        ProcessIdentity clicked;
        bool onTriangle;
        bool expandedAfter;
    } cases[] = {
        {"opens an unselected row", sshd, bash, true, true},
        {"closes an unselected row", sshd, bash, true, false},
        {"an already selected row stays selected", bash, bash, true, true},
        {"the parent of the selected row", bash, init, true, false},
        {"on the name", sshd, bash, false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (!store.expandedIdentities().contains(init)) store.setExpandedIdentities({init});
        session.selectProcess(c.selectedBefore);
        settle();
        ASSERT_EQ(host->outlineSelectedIdentity(), c.selectedBefore);
        const QPoint at = c.onTriangle ? triangleOf(c.clicked) : nameOf(c.clicked);
        QTest::mousePress(view->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, at, 300);  // not a double click
        settle();
        EXPECT_EQ(host->outlineSelectedIdentity(), c.clicked);
        EXPECT_EQ(store.selectedIdentity(), c.clicked);
        EXPECT_EQ(store.expandedIdentities().contains(c.clicked), c.expandedAfter);
    }
}

TEST_F(OutlineHostTest, ADragCarriesAFileUrlAndThePid) {
    auto rows = family();
    rows.push_back(proc(50, 1, 50, "kworker", 0, ""));
    poll(rows);
    expandAll();
    std::unique_ptr<QMimeData> withPath(host->model()->mimeData({host->model()->indexOf(ProcessIdentity{30, 30})}));
    ASSERT_TRUE(withPath);
    EXPECT_EQ(withPath->text(), QStringLiteral("30"));
    EXPECT_EQ(withPath->urls(), QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/usr/bin/tool"))});
    EXPECT_EQ(withPath->urls().front().scheme(), QStringLiteral("file"));
    std::unique_ptr<QMimeData> withoutPath(host->model()->mimeData({host->model()->indexOf(ProcessIdentity{50, 50})}));
    EXPECT_EQ(withoutPath->text(), QStringLiteral("50"));
    EXPECT_FALSE(withoutPath->hasUrls());
}

TEST_F(OutlineHostTest, AFallbackReloadIsCountedOnceAndAReloadSpendsThePendingDiff) {
    poll(family());  // no previous tree: the applier declines, the host reloads
    auto counters = core::PollPipelineCounters::snapshot();
    EXPECT_EQ(counters.structuralReloads, 1u);
    EXPECT_EQ(counters.treePatchFallbacks, 1u);
    EXPECT_EQ(counters.lastTreePatchFallbackReason, QStringLiteral("noPreviousSnapshot"));
    expandAll();

    // A new search reloads; the poll after it patches instead of falling back once more.
    store.setSearchQuery(QStringLiteral("s"));
    settle();
    auto rows = family();
    rows.push_back(proc(60, 1, 60, "ssh-agent"));
    core::PollPipelineCounters::resetForTesting();
    poll(rows);
    counters = core::PollPipelineCounters::snapshot();
    EXPECT_EQ(counters.structuralReloads, 0u);
    EXPECT_EQ(counters.treePatches, 1u);
    EXPECT_EQ(counters.treePatchInserts, 1u);
    EXPECT_EQ(shownRows(*host->view(), IdentityRole),
              expectedRows(*store.currentDisplayTreeSnapshot(), store.expandedIdentities()));
}

// What the store reports as changed is coarser than what the tree shows: the focus's stack, the changes a
// frozen tree holds back and a browsed snapshot's comparison change without another tree to show. Each step
// reloads the tree exactly as often as the tree it shows changes.
TEST_F(OutlineHostTest, TheTreeReloadsOnlyWhenTheTreeItShowsChanges) {
    poll(family());
    expandAll();
    QSignalSpy reloads(host->model(), &QAbstractItemModel::modelReset);
    auto withoutBash = family();
    withoutBash.erase(withoutBash.begin() + 1);
    // While frozen sshd ends; its row stays in place, marked, until the tree thaws.
    auto withoutSshd = withoutBash;
    withoutSshd.erase(withoutSshd.begin() + 1);
    const std::vector<core::ProcessMutation> sshdEnded{{.kind = core::ProcessMutationKind::terminated, .pid = 30}};
    core::SavedTreeSnapshot saved;
    saved.id = QUuid::createUuidV5(QUuid(), QStringLiteral("saved"));
    saved.name = QStringLiteral("saved");
    saved.processes = family();
    const struct {
        const char *step;
        std::function<void()> change;
        int reloads;
    } steps[] = {
        {"focus on bash", [&] { store.enterSubtreeFocus({20, 20}); }, 1},
        {"focus on vim within it", [&] { store.enterSubtreeFocus({40, 40}); }, 1},
        {"bash ends: vim stays focused, only the stack loses bash", [&] { poll(withoutBash); }, 0},
        {"leave the focus", [&] { session.exitSubtreeFocus(); }, 1},
        {"freeze", [&] { store.setFrozen(true); }, 0},
        {"a frozen poll that holds an end back shows the frozen tree again", [&] { poll(withoutSshd, sshdEnded); }, 1},
        {"unfreeze: the ended row goes in the one reload", [&] { store.setFrozen(false); }, 1},
        {"browse a saved snapshot compared with the live rows",
         [&] { store.enterBrowsingSavedSnapshot(saved, true); }, 1},
        {"a poll changes only the comparison", [&] { poll(family()); }, 0},
        {"leave the snapshot", [&] { store.exitBrowsingSavedSnapshot(); }, 1},
    };
    for (const auto &s : steps) {
        reloads.clear();
        s.change();
        settle();
        EXPECT_EQ(reloads.count(), s.reloads) << s.step;
        EXPECT_EQ(shownRows(*host->view(), IdentityRole),
                  expectedRows(*host->model()->appliedSnapshot(), store.expandedIdentities()))
            << s.step;
        if (std::string_view(s.step).starts_with("unfreeze")) {
            EXPECT_FALSE(host->model()->indexOf(ProcessIdentity{30, 30}).isValid());
        }
    }
}

TEST_F(OutlineHostTest, SelectionReportingStaysOffUntilTheOutermostGuardEnds) {
    poll(family());
    expandAll();
    int depth = 0;
    {
        const SelectionPropagationGuard outer(depth);
        { const SelectionPropagationGuard inner(depth); }
        EXPECT_EQ(depth, 1);
    }
    EXPECT_EQ(depth, 0);

    // A tree update (outer) restores expansion (inner) before it reselects: the user never hears of it.
    session.selectProcess(ProcessIdentity{40, 40});
    settle();
    QSignalSpy selections(host->view()->selectionModel(), &QItemSelectionModel::selectionChanged);
    auto rows = family();
    rows.push_back(proc(21, 1, 21, "zsh"));
    poll(rows);
    EXPECT_EQ(store.selectedIdentity(), (ProcessIdentity{40, 40}));
    EXPECT_EQ(host->outlineSelectedIdentity(), (ProcessIdentity{40, 40}));
}

TEST_F(OutlineHostTest, TheUpdatePassRunsAfterTheStoresChangeNotBeforeIt) {
    poll(family());
    expandAll();
    store.select(ProcessIdentity{30, 30});  // announced before the change
    EXPECT_TRUE(host->isUpdatePassScheduled());
    EXPECT_EQ(host->outlineSelectedIdentity(), std::nullopt);
    QApplication::processEvents();
    EXPECT_EQ(host->outlineSelectedIdentity(), (ProcessIdentity{30, 30}));
    // The pass's own echo of the selection settles within a pass or two.
    for (int turn = 0; turn < 3 && host->isUpdatePassScheduled(); ++turn) QApplication::processEvents();
    EXPECT_FALSE(host->isUpdatePassScheduled());
}

TEST_F(OutlineHostTest, AHiddenColumnSkipsOnlyItselfInTheVisibleRefresh) {
    poll(family());
    expandAll();
    session.toggleProcessColumnVisibility(QStringLiteral("cpu"));
    settle();
    ASSERT_TRUE(host->view()->header()->isSectionHidden(ProcessColumnLayout::logicalIndex(ProcessColumn::cpu)));
    host->refreshVisibleMetrics();  // texts as they are now

    QSignalSpy changes(host->model(), &QAbstractItemModel::dataChanged);
    auto rows = family(77);
    for (auto &row : rows) row.rssBytes *= 3;
    poll(rows);
    bool rssRefreshed = false;
    for (const auto &change : changes) {
        const auto first = change[0].value<QModelIndex>().column();
        const auto last = change[1].value<QModelIndex>().column();
        if (first <= ProcessColumnLayout::logicalIndex(ProcessColumn::rss) && ProcessColumnLayout::logicalIndex(ProcessColumn::rss) <= last) {
            rssRefreshed = true;
        }
    }
    EXPECT_TRUE(rssRefreshed);
    // The hidden column's text was not taken: the cache still reports the new CPU text as new.
    auto cache = host->metricPresentationCache();
    EXPECT_TRUE(cache.changedText({30, 30}, ProcessColumn::cpu, {.number = 77}, {}));
    EXPECT_FALSE(cache.changedText({30, 30}, ProcessColumn::rss, {.unsignedValue = 4096ULL * 30 * 3}, {}));
}

// A changed figure is formatted once: by the refresh that decides the cell changed; painting the row and
// reading its text afterwards serve that text.
TEST_F(OutlineHostTest, PaintingServesTheTextTheRefreshMade) {
    poll(family());
    expandAll();
    host->refreshVisibleMetrics();
    host->view()->viewport()->grab();
    const QModelIndex sshdCPU = host->model()->indexOf(ProcessIdentity{30, 30}, ProcessColumnLayout::logicalIndex(ProcessColumn::cpu));
    ASSERT_TRUE(sshdCPU.isValid());

    auto rows = family();
    rows[2].cpuPercent = 42;  // sshd, a child of init: its own and init's subtree figure change
    poll(rows);
    const int64_t made = host->metricPresentationCache().formattedCount();
    host->view()->viewport()->grab();
    EXPECT_EQ(sshdCPU.data().toString(), ProcessCellConfiguration::percentText(42));
    EXPECT_EQ(host->metricPresentationCache().formattedCount(), made);
}

TEST_F(OutlineHostTest, TheMetricCacheForgetsProcessesThatEnded) {
    poll(family());
    expandAll();
    host->refreshVisibleMetrics();
    ASSERT_TRUE(host->metricPresentationCache().contains({40, 40}));
    auto rows = family();
    rows.pop_back();
    poll(rows);
    EXPECT_FALSE(host->metricPresentationCache().contains({40, 40}));
    EXPECT_TRUE(host->metricPresentationCache().contains({30, 30}));
}

// A poll that changes only figures moves the outline onto its tree, so the tree of the last structural change
// (with every row of that poll) is not kept alive meanwhile; the next structural change still patches from it.
TEST_F(OutlineHostTest, AFiguresOnlyPollMovesTheOutlineOntoItsTree) {
    poll(family());
    expandAll();
    poll(family(2));
    ASSERT_TRUE(store.lastUpdateWasMetricOnly());
    EXPECT_EQ(host->model()->appliedSnapshot()->revision, store.currentDisplayTreeSnapshot()->revision);

    core::PollPipelineCounters::resetForTesting();
    auto rows = family(3);
    rows.push_back(proc(60, 1, 60, "ssh-agent"));
    poll(rows);
    const auto counters = core::PollPipelineCounters::snapshot();
    EXPECT_EQ(counters.treePatches, 1u);
    EXPECT_EQ(counters.treePatchFallbacks, 0u);
    EXPECT_EQ(counters.structuralReloads, 0u);
    EXPECT_EQ(shownRows(*host->view(), IdentityRole),
              expectedRows(*store.currentDisplayTreeSnapshot(), store.expandedIdentities()));
}

TEST_F(OutlineHostTest, ThePointerHoldsTheOrderAndItsLeavingPatchesItInOnce) {
    poll(family());
    expandAll();
    const auto before = shownRows(*host->view(), IdentityRole);
    store.setIsPointerOverTree(true);
    auto rows = family();
    rows.push_back(proc(25, 1, 25, "top"));
    poll(rows);
    EXPECT_EQ(shownRows(*host->view(), IdentityRole), before);
    EXPECT_TRUE(store.isReorderHeldForPointer());

    core::PollPipelineCounters::resetForTesting();
    store.setIsPointerOverTree(false);
    poll(rows);
    EXPECT_FALSE(store.isReorderHeldForPointer());
    EXPECT_EQ(shownRows(*host->view(), IdentityRole),
              expectedRows(*store.currentDisplayTreeSnapshot(), store.expandedIdentities()));
    // What was held back comes in one patch: the row that started meanwhile, without reloading the outline.
    const auto counted = core::PollPipelineCounters::snapshot();
    EXPECT_EQ(counted.treePatches, 1u);
    EXPECT_EQ(counted.treePatchInserts, 1u);
    EXPECT_EQ(counted.treePatchFallbacks, 0u);
    EXPECT_EQ(counted.structuralReloads, 0u);
}

// The pointer keeps an order the user has seen, never the first arrangement, which the first poll makes before
// any process has a CPU share: rows once came up in pid order under "Tree CPU ↓" with the pointer over the
// window as it appeared, "Live order paused" over them, until the pointer left. The first poll that brings
// shares sorts the rows under the pointer; the next change waits for it again.
TEST_F(OutlineHostTest, TheFirstPollWithCPUSharesSortsUnderThePointer) {
    ASSERT_EQ(store.sortMode(), core::TreeSortMode::treeCPU);
    poll(family(0));  // the first poll: no shares yet, so the rows stand in pid order
    expandAll();
    store.setIsPointerOverTree(true);
    settle();
    const auto shownChildrenOfInit = [this] {
        std::vector<int32_t> pids;
        const QModelIndex init = host->model()->indexOf({1, 10});
        for (int row = 0; row < host->model()->rowCount(init); ++row) {
            pids.push_back(host->model()->index(row, 0, init).data(IdentityRole).value<ProcessIdentity>().pid);
        }
        return pids;
    };
    ASSERT_EQ(shownChildrenOfInit(), (std::vector<int32_t>{20, 30}));

    // The shares arrive: sshd is busy, and a process started meanwhile.
    auto rows = family(0.5);
    rows[2] = proc(30, 1, 30, "sshd", 110);
    rows.push_back(proc(50, 1, 50, "cc1plus", 60));
    poll(rows);
    EXPECT_EQ(shownChildrenOfInit(), (std::vector<int32_t>{30, 50, 20}));
    EXPECT_FALSE(store.isReorderHeldForPointer());
    EXPECT_EQ(shownRows(*host->view(), IdentityRole),
              expectedRows(*store.currentDisplayTreeSnapshot(), store.expandedIdentities()));

    // From now on the pointer holds the order it sees.
    rows[1] = proc(20, 1, 20, "bash", 300);
    poll(rows);
    EXPECT_EQ(shownChildrenOfInit(), (std::vector<int32_t>{30, 50, 20}));
    EXPECT_TRUE(store.isReorderHeldForPointer());
    store.setIsPointerOverTree(false);
    poll(rows);
    EXPECT_EQ(shownChildrenOfInit(), (std::vector<int32_t>{20, 30, 50}));
}

// The first menu for an executable the file worker has not read yet: the two items about the executable are
// offered (not greyed with a reason that may be false), the open menu follows the answer when it lands, and
// one chosen before that is carried out only then.
TEST_F(OutlineHostTest, AMenuOpenedBeforeTheExecutableIsReadFollowsTheAnswerWhileOpen) {
    using Action = core::ProcessContextAction;
    poll(family());
    expandAll();
    const auto actionIn = [](QMenu &menu, Action wanted) {
        const auto find = [wanted](const auto &self, QMenu &in) -> QAction * {
            for (QAction *action : in.actions()) {
                if (QMenu *sub = action->menu()) {
                    if (QAction *found = self(self, *sub)) return found;
                } else if (action->data().isValid() && action->data().toInt() == static_cast<int>(wanted)) {
                    return action;
                }
            }
            return nullptr;
        };
        return find(find, menu);
    };
    const struct Case {
        const char *name;
        bool present;
        std::optional<QString> identity;
        bool copyAfter, revealAfter;
        const char *copyReason;
    } cases[] = {
        {"packaged", true, QStringLiteral("tool 1.0 (Debian)"), true, true, nullptr},
        {"not from a package", true, std::nullopt, false, true, "processMenu.disabled.noSigningIdentity"},
        {"gone", false, std::nullopt, false, false, "processMenu.disabled.noSigningIdentity"},
    };
    for (const Case &c : cases) {
        bool pending = true;
        const auto environment = [&] {
            core::ProcessTreeActionPolicy::Environment env;
            env.effectiveUID = 1000;
            env.revealable = [&](const ProcessSummary &) { return !pending && c.present; };
            env.signingIdentity = [&](const ProcessSummary &, const core::ProcessActionContext &) {
                return pending ? std::nullopt : c.identity;
            };
            env.executableFactsPending = [&](const ProcessSummary &) { return pending; };
            return env;
        };
        core::ExecutableFactsWatch watch;
        ProcessOutlineContextMenu handler(*host, store, session, environment, &watch);
        session.actions.clear();
        std::unique_ptr<QMenu> menu(handler.outlineContextMenu(*host->view(), host->model()->indexOf({40, 40})));
        ASSERT_NE(menu, nullptr) << c.name;
        QAction *copy = actionIn(*menu, Action::copySigningIdentity);
        QAction *reveal = actionIn(*menu, Action::revealExecutable);
        ASSERT_TRUE(copy && reveal) << c.name;
        EXPECT_TRUE(copy->isEnabled()) << c.name;
        EXPECT_TRUE(reveal->isEnabled()) << c.name;
        EXPECT_EQ(copy->toolTip(), copy->text()) << c.name << ": no reason while nothing is known";

        copy->trigger();
        EXPECT_TRUE(session.actions.empty()) << c.name << ": waits for the answer";
        watch.announce(QStringLiteral("/usr/bin/other"));
        QCoreApplication::sendPostedEvents();
        EXPECT_TRUE(session.actions.empty()) << c.name << ": another file's answer changes nothing";

        pending = false;
        watch.announce(QStringLiteral("/usr/bin/tool"));
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(copy->isEnabled(), c.copyAfter) << c.name;
        EXPECT_EQ(reveal->isEnabled(), c.revealAfter) << c.name;
        if (c.copyReason) {
            EXPECT_EQ(copy->toolTip(), core::inspectorText(c.copyReason)) << c.name;
        }
        // Carried out once, now that the answer is there; the session checks the policy again.
        using Performed = std::pair<Action, ProcessIdentity>;
        EXPECT_EQ(session.actions, (std::vector<Performed>{{Action::copySigningIdentity, {40, 40}}})) << c.name;
        watch.announce(QStringLiteral("/usr/bin/tool"));
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(session.actions.size(), 1u) << c.name;
    }
}

// Processes that end while the pointer holds the rows stay rows until it leaves: they show that they ended (as
// a terminated row does), and "No matching processes" is not drawn over them while they are on screen.
TEST_F(OutlineHostTest, RowsHeldForThePointerShowThatTheirProcessEnded) {
    poll(family());
    expandAll();
    store.setSearchQuery(QStringLiteral("vim"));
    settle();
    ASSERT_TRUE(host->model()->indexOf(ProcessIdentity{40, 40}).isValid());
    store.setIsPointerOverTree(true);
    auto rows = family();
    rows.pop_back();  // vim ends
    poll(rows);
    poll(rows);  // and stays gone
    const QModelIndex vim = host->model()->indexOf(ProcessIdentity{40, 40});
    ASSERT_TRUE(vim.isValid()) << "held on screen";
    EXPECT_EQ(vim.data(RowStateRole).toInt(), static_cast<int>(core::RowPresentationState::staleDead));
    EXPECT_EQ(vim.data(NameCellRole).value<NameCellContent>().rowState, core::RowPresentationState::staleDead);
    EXPECT_EQ(host->model()->indexOf(ProcessIdentity{20, 20}).data(RowStateRole).toInt(),
              static_cast<int>(core::RowPresentationState::live));
    EXPECT_FALSE(ProcessTreeContainer::stateOf(store, nullptr, host->model()).visibleRootsEmpty);

    store.setIsPointerOverTree(false);
    poll(rows);
    EXPECT_FALSE(host->model()->indexOf(ProcessIdentity{40, 40}).isValid());
    EXPECT_TRUE(ProcessTreeContainer::stateOf(store, nullptr, host->model()).visibleRootsEmpty);
}

// A process that a poll catches as a zombie on its way out (its parent reaps it late) and that then ends while
// the pointer holds its row: the row goes on reading the figures of its last living poll, written and spoken, as
// a selected process that ended does; not the zombie's nothing. However the polls between fall (a figures-only
// poll lets the outline take the ended row in while it is held), and whether or not it is selected.
TEST_F(OutlineHostTest, ARowHeldAfterItsZombieEndedReadsItsLivingFigures) {
    const ProcessIdentity vim{40, 40};
    ProcessSummary zombie = proc(40, 20, 40, "vim", 0, "");
    zombie.status = core::ProcessStatus::zombie;
    zombie.rssBytes = 0;
    core::ProcessMutation toZombie{.kind = core::ProcessMutationKind::statusChanged, .pid = 40};
    toZombie.status = core::rawValue(core::ProcessStatus::zombie);
    const core::ProcessMutation ended{.kind = core::ProcessMutationKind::terminated, .pid = 40};
    const std::vector<ProcessColumn> figures{ProcessColumn::cpu, ProcessColumn::treeCPU, ProcessColumn::rss,
                                             ProcessColumn::treeRSS};
    const auto texts = [&] {
        std::vector<std::string> shown;
        const QModelIndex row = host->model()->indexOf(vim);
        for (ProcessColumn column : figures) {
            shown.push_back(row.siblingAtColumn(ProcessColumnLayout::logicalIndex(column)).data().toString().toStdString());
        }
        shown.push_back(row.data(Qt::AccessibleTextRole).toString().toStdString());
        return shown;
    };
    const struct {
        const char *what;
        bool withChild;       // vim has a child, so that its tree figures are not its own; it goes to init
        bool selected;
        int zombiePolls;      // how many polls list it as a zombie
        int quietPollsAfter;  // figures-only polls after it ended, still under the pointer
    } cases[] = {
        {"a leaf caught once as a zombie", false, false, 1, 0},
        {"a leaf caught twice, then quiet polls", false, false, 2, 2},
        {"with a child, caught once", true, false, 1, 0},
        {"with a child, selected", true, true, 1, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        store.select(std::nullopt);
        poll({});
        std::vector<ProcessSummary> living = family(3);
        if (c.withChild) living.push_back(proc(50, 40, 50, "make", 2));
        poll(living);
        store.setExpandedIdentities({{1, 10}, {20, 20}, {40, 40}});
        settle();
        if (c.selected) store.select(vim);
        poll(living);
        ASSERT_TRUE(host->model()->indexOf(vim).isValid());
        const std::vector<std::string> alive = texts();
        ASSERT_EQ(alive.back().find("terminated"), std::string::npos);

        store.setIsPointerOverTree(true);
        pointer = host->view()->visualRect(host->model()->indexOf(vim)).center();
        std::vector<ProcessSummary> dying = family(3);
        dying.back() = zombie;
        if (c.withChild) dying.push_back(proc(50, 1, 50, "make", 2));
        for (int i = 0; i < c.zombiePolls; ++i) poll(dying, i == 0 ? std::vector{toZombie} : std::vector<core::ProcessMutation>{});
        std::vector<ProcessSummary> gone = dying;
        gone.erase(gone.begin() + 3);
        poll(gone, {ended});
        for (int i = 0; i < c.quietPollsAfter; ++i) poll(gone);

        ASSERT_TRUE(host->model()->indexOf(vim).isValid()) << "held on screen";
        std::vector<std::string> held = texts();
        const std::string_view terminated = ", terminated";
        ASSERT_TRUE(held.back().ends_with(terminated)) << held.back();
        held.back().resize(held.back().size() - terminated.size());
        EXPECT_EQ(held, alive);

        store.setIsPointerOverTree(false);
        pointer.reset();
        poll(gone);
        EXPECT_FALSE(host->model()->indexOf(vim).isValid());
    }
}

TEST_F(OutlineHostTest, EveryRowIsReadableByAScreenReader) {
    poll(family());
    expandAll();
    EXPECT_EQ(host->view()->objectName(), QStringLiteral("qlm.processTree"));
    EXPECT_EQ(host->view()->accessibleName(), QStringLiteral("Process tree"));
    const QAbstractItemModel &model = *host->model();
    EXPECT_EQ(model.headerData(ProcessColumnLayout::logicalIndex(ProcessColumn::pid), Qt::Horizontal).toString(), QStringLiteral("PID"));
    EXPECT_EQ(model.headerData(ProcessColumnLayout::logicalIndex(ProcessColumn::treeCPU), Qt::Horizontal, ColumnIdentifierRole).toString(),
              QStringLiteral("treeCPU"));
    const QModelIndex vim = host->model()->indexOf(ProcessIdentity{40, 40});
    EXPECT_EQ(vim.data().toString(), QStringLiteral("vim"));
    EXPECT_EQ(vim.siblingAtColumn(ProcessColumnLayout::logicalIndex(ProcessColumn::pid)).data().toString(), QStringLiteral("40"));
    EXPECT_EQ(vim.siblingAtColumn(ProcessColumnLayout::logicalIndex(ProcessColumn::state)).data().toString(), QStringLiteral("sleeping"));
    EXPECT_TRUE(vim.data(Qt::AccessibleTextRole).toString().startsWith(QStringLiteral("vim, PID 40")));
    for (int column = 0; column < kProcessColumnCount; ++column) {
        EXPECT_FALSE(vim.siblingAtColumn(column).data().toString().isEmpty()) << column;
    }
}

TEST_F(OutlineHostTest, AnotherUsersProcessWithoutItsExecutableIsRestrictedUntilAHelperIsThere) {
    auto rows = family();
    rows.push_back(ProcessSummary::make({.identity = {70, 70}, .ppid = 1, .uid = 0, .cpuPercent = 2.5,
                                         .name = QStringLiteral("cron")}));
    rows.push_back(ProcessSummary::make({.identity = {71, 71}, .ppid = 1, .uid = 0, .name = QStringLiteral("sshd"),
                                         .executablePath = QStringLiteral("/usr/sbin/sshd")}));
    helper.installed = false;
    host->model()->setViewerUid(1000);
    poll(rows);
    expandAll();
    const QModelIndex cron = host->model()->indexOf(ProcessIdentity{70, 70});
    const QModelIndex sshd = host->model()->indexOf(ProcessIdentity{71, 71});
    EXPECT_TRUE(cron.data(RestrictedRole).toBool());
    EXPECT_FALSE(sshd.data(RestrictedRole).toBool());  // its executable could be read
    // The figures /proc gave are shown all the same.
    EXPECT_NE(cron.siblingAtColumn(ProcessColumnLayout::logicalIndex(ProcessColumn::cpu)).data().toString(),
              QStringLiteral("\u2014"));
    EXPECT_EQ(cron.siblingAtColumn(ProcessColumnLayout::logicalIndex(ProcessColumn::pid)).data().toString(),
              QStringLiteral("70"));
    host->model()->setViewerUid(0);
    EXPECT_FALSE(cron.data(RestrictedRole).toBool());  // our own process
    host->model()->setViewerUid(1000);
    helper.installed = true;
    EXPECT_FALSE(cron.data(RestrictedRole).toBool());
}

TEST_F(OutlineHostTest, ARestrictedRowsFiguresFollowEachPoll) {
    const auto withCron = [this](double cpu) {
        auto rows = family();
        rows.push_back(ProcessSummary::make({.identity = {70, 70}, .ppid = 1, .uid = 0, .cpuPercent = cpu,
                                             .name = QStringLiteral("cron")}));
        return rows;
    };
    helper.installed = false;
    host->model()->setViewerUid(1000);
    poll(withCron(2.5));
    expandAll();
    host->refreshVisibleMetrics();  // texts as they are now
    const QModelIndex cron = host->model()->indexOf(ProcessIdentity{70, 70});
    ASSERT_TRUE(cron.data(RestrictedRole).toBool());

    QSignalSpy changes(host->model(), &QAbstractItemModel::dataChanged);
    poll(withCron(64));
    const int cpu = ProcessColumnLayout::logicalIndex(ProcessColumn::cpu);
    bool cpuRefreshed = false;
    for (const auto &change : changes) {
        if (noticeCovers(change, cron.siblingAtColumn(cpu))) cpuRefreshed = true;
    }
    EXPECT_TRUE(cpuRefreshed);
    auto cache = host->metricPresentationCache();
    EXPECT_FALSE(cache.changedText({70, 70}, ProcessColumn::cpu, {.number = 64}, {}));  // the new text was taken
}

// A process without network figures shows "—" until sampling is active; the cell that showed the dash must be
// rewritten when the zero-rate text replaces it, whether the sampler starts without a row for it or with a zero.
TEST_F(OutlineHostTest, ANetworkCellThatShowedADashIsRewrittenWhenSamplingTurnsActive) {
    const ProcessIdentity sshd{30, 30};
    struct Case {
        const char *name;
        std::function<void()> activate;
    };
    const Case cases[] = {
        {"active, no figures for the process",
         [this] {
             store.applyNetworkMetrics({}, core::NetworkThroughputStatus::active);
             settle();
         }},
        {"a zero rate arrives",
         [this] {
             auto rows = family();
             rows[2].network = core::ProcessNetworkSnapshot{};
             poll(rows);
         }},
    };
    session.setNetwork(true);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        store.clearNetworkMetrics();
        poll(family());
        expandAll();
        host->refreshVisibleMetrics();  // texts as they are now
        const QModelIndex row = host->model()->indexOf(sshd);
        for (const ProcessColumn column : {ProcessColumn::netIn, ProcessColumn::netOut}) {
            const int logical = ProcessColumnLayout::logicalIndex(column);
            ASSERT_FALSE(host->view()->header()->isSectionHidden(logical));
            ASSERT_EQ(row.siblingAtColumn(logical).data().toString(), ProcessCellConfiguration::dash());
        }

        QSignalSpy changes(host->model(), &QAbstractItemModel::dataChanged);
        c.activate();
        ASSERT_EQ(store.networkThroughputStatus(), core::NetworkThroughputStatus::active);
        for (const ProcessColumn column : {ProcessColumn::netIn, ProcessColumn::netOut}) {
            const int logical = ProcessColumnLayout::logicalIndex(column);
            EXPECT_EQ(row.siblingAtColumn(logical).data().toString(), ProcessCellConfiguration::rateText(0));
            bool rewritten = false;
            for (const auto &change : changes) {
                if (noticeCovers(change, row.siblingAtColumn(logical))) rewritten = true;
            }
            EXPECT_TRUE(rewritten) << ProcessColumnLayout::identifier(column).toStdString();
        }
    }
}

}  // namespace

namespace {

// The indentation of the selected row shows the same selection as the rest of the row, with keyboard focus
// in the tree and while it is elsewhere (the search field, say).
TEST_F(OutlineHostTest, TheSelectedRowsIndentationMatchesTheRowWithAndWithoutFocus) {
    QLineEdit elsewhere(&window);
    elsewhere.setGeometry(0, 0, 10, 10);
    elsewhere.lower();
    elsewhere.show();
    poll(family());
    expandAll();
    session.selectProcess(ProcessIdentity{40, 40});
    settle();
    QApplication::setActiveWindow(&window);
    ProcessOutlineView *view = host->view();
    const QModelIndex row = host->model()->indexOf(ProcessIdentity{40, 40});
    ASSERT_TRUE(row.isValid());
    const int y = view->visualRect(row).center().y();
    // Left of the right-aligned pid: nothing but the row's background.
    const int pidCell = view->header()->sectionViewportPosition(ProcessColumnLayout::logicalIndex(ProcessColumn::pid)) + 2;
    for (const bool focused : {true, false}) {
        if (focused) {
            view->setFocus();
        } else {
            elsewhere.setFocus();
        }
        ASSERT_EQ(view->hasFocus(), focused);
        const QImage image = view->viewport()->grab().toImage();
        const QColor background = image.pixelColor(pidCell, y);
        EXPECT_EQ(image.pixelColor(2, y), background) << (focused ? "focused" : "unfocused");
        // The grab may round a channel by one.
        const QColor highlight = view->palette().color(QPalette::Active, QPalette::Highlight);
        const bool isHighlight = std::abs(background.red() - highlight.red()) <= 2 &&
                                 std::abs(background.green() - highlight.green()) <= 2 &&
                                 std::abs(background.blue() - highlight.blue()) <= 2;
        EXPECT_EQ(isHighlight, focused);
    }
}

// What the viewport repaints: a row's chrome lies under its indentation too, so a change of the chrome is
// repainted there as well as over the cells, or the old hover or state stays beside the row.
class PaintedRegion : public QObject {
public:
    explicit PaintedRegion(QWidget *widget) { widget->installEventFilter(this); }
    QRegion region;

protected:
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::Paint) region += static_cast<QPaintEvent *>(event)->region();
        return false;
    }
};

TEST_F(OutlineHostTest, AChangeOfARowsChromeRepaintsItsIndentation) {
    struct Case {
        const char *name;
        std::function<void()> change;
    };
    const Case cases[] = {
        {"the pointer leaves the row",
         [&] {
             pointer.reset();
             host->refreshVisibleMetrics();
         }},
        {"the row's process ends while the pointer holds the rows",
         [&] {
             auto rows = family();
             rows.pop_back();
             poll(rows);
         }},
    };
    for (const Case &c : cases) {
        poll(family());
        expandAll();
        ProcessOutlineView *view = host->view();
        const QRect cell = view->visualRect(host->model()->indexOf(ProcessIdentity{40, 40}));
        ASSERT_GT(cell.left(), 4) << "vim is indented";
        pointer = cell.center();
        store.setIsPointerOverTree(true);
        host->refreshVisibleMetrics();
        ASSERT_EQ(host->hoveredIdentity(), (ProcessIdentity{40, 40}));
        QApplication::processEvents();
        PaintedRegion painted(view->viewport());
        c.change();
        QApplication::processEvents();
        EXPECT_TRUE(painted.region.contains(cell.center())) << c.name;
        EXPECT_TRUE(painted.region.contains(QPoint(2, cell.center().y()))) << c.name;
        store.setIsPointerOverTree(false);
        poll({});
    }
}

// The outline as a user sees it, in light and dark, for looking at after a run.
TEST_F(OutlineHostTest, RendersInLightAndDark) {
    auto rows = family(12.5);
    rows.push_back(proc(41, 20, 41, "make", 88.25));
    poll(rows);
    expandAll();
    session.selectProcess(ProcessIdentity{41, 41});
    settle();
    const QDir dir = design::testing::renderFolder("outline-gallery");
    struct Appearance {
        const char *name;
        QColor base, text, highlight;
    };
    for (const Appearance &a : {Appearance{"light", Qt::white, QColor(0x1d, 0x1d, 0x1f), QColor(0x0a, 0x64, 0xd6)},
                                Appearance{"dark", QColor(0x2a, 0x2a, 0x2d), QColor(0xf2, 0xf2, 0xf4),
                                           QColor(0x3d, 0x8b, 0xff)}}) {
        QPalette palette;
        palette.setColor(QPalette::Base, a.base);
        palette.setColor(QPalette::Window, a.base);
        palette.setColor(QPalette::Text, a.text);
        palette.setColor(QPalette::WindowText, a.text);
        palette.setColor(QPalette::ButtonText, a.text);
        palette.setColor(QPalette::Button, a.base);
        palette.setColor(QPalette::Highlight, a.highlight);
        palette.setColor(QPalette::HighlightedText, Qt::white);
        window.setPalette(palette);
        const QImage image = window.grab().toImage();
        ASSERT_FALSE(image.isNull());
        EXPECT_TRUE(image.save(dir.filePath(QStringLiteral("outline-%1.png").arg(QLatin1String(a.name)))));
    }
}

}  // namespace

namespace {

// The keyboard sent elsewhere (the search field) drops the tree's focus requests not yet fulfilled: neither the
// tree's first rows nor a request made while it had none take the keyboard back; a later request does.
TEST_F(OutlineHostTest, TheKeyboardSentElsewhereIsNotTakenBackByAnEarlierRequestForTheTree) {
    QLineEdit search(&window);
    search.setGeometry(0, 0, 10, 10);
    search.lower();
    search.show();
    QApplication::setActiveWindow(&window);
    session.requestTreeFocus();  // waits for rows
    settle();
    search.setFocus();
    emit session.treeFocusWithdrawn();

    poll(family());
    poll(family());
    store.tryMarkLiveTreeReady(true);
    settle();
    QTest::qWait(100);  // the host's own retry, 50 ms on
    ProcessOutlineView *view = host->view();
    ASSERT_GT(host->model()->rowCount(), 0);
    EXPECT_TRUE(search.hasFocus());
    EXPECT_FALSE(view->hasFocus());

    session.requestTreeFocus();
    settle();
    EXPECT_TRUE(view->hasFocus());
}

}  // namespace

namespace {

// The tree takes the keyboard once, at the moment it becomes ready, and only from a window nobody touched: not
// after the user put the keyboard elsewhere, and not later, when a search that showed no row then matches.
TEST_F(OutlineHostTest, TheTreeTakesTheKeyboardAsItBecomesReadyOnlyWhereNobodyPutItElsewhere) {
    enum class Before { nothing, theUserPutTheKeyboardElsewhere, aSearchThatMatchesNothing };
    struct Case {
        const char *label;
        Before before;
        bool treeTakesTheKeyboard;
    };
    const Case cases[] = {
        {"a window nobody touched", Before::nothing, true},
        {"the keyboard put in the search field", Before::theUserPutTheKeyboardElsewhere, false},
        {"a search that matches only later", Before::aSearchThatMatchesNothing, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        core::ProcessStore fresh;
        OutlineTestSession freshSession{fresh};
        QWidget freshWindow;
        freshWindow.resize(800, 400);
        auto *freshHost = new ProcessOutlineHost(fresh, freshSession, helper, &freshWindow);
        QLineEdit search(&freshWindow);
        search.setGeometry(0, 0, 10, 10);
        freshWindow.show();
        QApplication::setActiveWindow(&freshWindow);
        search.setFocus();
        const auto settleFresh = [&] { appkit::testing::settle(*freshHost); };
        settleFresh();

        if (c.before == Before::theUserPutTheKeyboardElsewhere) emit freshSession.treeFocusWithdrawn();
        if (c.before == Before::aSearchThatMatchesNothing) fresh.setSearchQuery(QStringLiteral("nothing-by-this-name"));
        fresh.applySnapshot({.version = 1, .processes = family(), .mutations = {}, .networkStatus = {}});
        fresh.applySnapshot({.version = 2, .processes = family(), .mutations = {}, .networkStatus = {}});
        fresh.tryMarkLiveTreeReady(true);
        settleFresh();
        // The search now matches: the rows show, and the keyboard stays where it was.
        if (c.before == Before::aSearchThatMatchesNothing) fresh.setSearchQuery(QStringLiteral("vim"));
        settleFresh();
        QTest::qWait(100);  // the host's own retry, 50 ms on
        settleFresh();
        ASSERT_GT(freshHost->model()->rowCount(), 0);
        EXPECT_EQ(freshHost->view()->hasFocus(), c.treeTakesTheKeyboard);
        EXPECT_EQ(search.hasFocus(), !c.treeTakesTheKeyboard);
    }
}

}  // namespace
