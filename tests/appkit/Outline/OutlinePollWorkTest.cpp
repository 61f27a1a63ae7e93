// What one poll makes the outline do: a poll that starts and ends processes is diffed once and handled in one
// update pass, and the cells whose texts changed are told to the view once each, neighbouring rows and columns
// in one notice.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QWidget>

#include <map>
#include <set>
#include <tuple>
#include <utility>

#include "../support/OutlineMachine.h"
#include "../support/OutlineTestSession.h"
#include "../support/PollWorkTally.h"
#include "Outline/ProcessOutlineHost.h"
#include "Outline/Cells/ProcessTreeRoles.h"

using namespace quillmoor;
using namespace quillmoor::appkit;
using namespace quillmoor::appkit::testing;
using core::ProcessIdentity;
using Work = core::PollWorkCounters::Work;
using Cell = std::tuple<int32_t, uint64_t, int>;  // pid, start time, column

namespace {

class OutlinePollWorkTest : public ::testing::Test {
protected:
    void SetUp() override {
        store.setFreezeOnSelection(false);
        session.gutter = false;  // the sparkline repaints the name cells at its own pace
        window.resize(900, 600);
        host = new ProcessOutlineHost(store, session, helper, &window);
        host->view()->setGeometry(0, 0, 900, 600);
        host->setPointerLocator([] { return std::nullopt; });
        window.show();
        // Figures then leave the order alone, so the same rows stay on screen.
        store.applyColumnSort(core::TreeSortMode::pid);
        poll(0);
        store.markLiveTreeDisplayReady();
        store.setExpandedIdentities({machine.rows()[0].identity, machine.rows()[1].identity});
        settle(*host);
        // Polls whose rows change under the open rows, until the outline shows the store's last tree and takes
        // each diff up as it comes.
        poll(0.02);
        poll(0.02);
    }

    void poll(double churn, double metricShare = 0.3) {
        store.applySnapshot(machine.nextPoll(churn, metricShare));
        settle(*host);
    }

    // The outline's rows below `parent`, open rows followed, as identities in display order.
    void collectRows(const QModelIndex &parent, std::vector<ProcessIdentity> &rows) const {
        const QAbstractItemModel &model = *host->model();
        for (int row = 0; row < model.rowCount(parent); ++row) {
            const QModelIndex index = model.index(row, 0, parent);
            rows.push_back(index.data(IdentityRole).value<ProcessIdentity>());
            if (host->view()->isExpanded(index)) collectRows(index, rows);
        }
    }

    // The store's display tree as the outline should show it: the children of every row the outline has open.
    void expectedRows(const std::optional<ProcessIdentity> &parent, std::vector<ProcessIdentity> &rows) const {
        const auto &tree = *store.currentDisplayTreeSnapshot();
        for (const ProcessIdentity &child : tree.children(parent)) {
            rows.push_back(child);
            const QModelIndex index = host->model()->indexOf(child);
            if (index.isValid() && host->view()->isExpanded(index)) expectedRows(child, rows);
        }
    }

    OutlineMachine machine{31, 400};
    core::ProcessStore store;
    OutlineTestSession session{store};
    FakeHelper helper;
    QWidget window;
    ProcessOutlineHost *host = nullptr;
};

TEST_F(OutlinePollWorkTest, APollThatStartsAndEndsProcessesIsDiffedOnceAndPassedOnce) {
    int singleSpans = 0;
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE(round);
        // A diff still pending (the last poll changed only rows under closed ones) makes the outline diff again
        // from where it left off; otherwise the store's diff of this poll is the outline's.
        const bool spanStartedEarlier = store.lastTreeDiff().has_value();
        const PollWorkTally tally(*host->model());
        poll(0.02);
        if (!spanStartedEarlier) {
            ++singleSpans;
            EXPECT_EQ(tally[Work::treeDiff], 1u);
        }
        EXPECT_EQ(tally[Work::outlineUpdatePass], 1u);
        std::vector<ProcessIdentity> shown;
        std::vector<ProcessIdentity> expected;
        collectRows({}, shown);
        expectedRows(std::nullopt, expected);
        EXPECT_EQ(shown, expected);
    }
    EXPECT_GE(singleSpans, 4);
}

TEST_F(OutlinePollWorkTest, TheChangedCellsAreToldOnceInNoticesSharedByNeighbouringRows) {
    const QAbstractItemModel &model = *host->model();
    const int name = ProcessColumnLayout::logicalIndex(ProcessColumn::name);
    const auto texts = [&] {
        std::map<Cell, QString> shown;
        for (const QModelIndex &row : host->visibleRows()) {
            const auto identity = row.data(IdentityRole).value<ProcessIdentity>();
            for (int column = 0; column < model.columnCount(); ++column) {
                if (column != name && !host->view()->header()->isSectionHidden(column)) shown[{identity.pid, identity.startTimeUnixMs, column}] = row.siblingAtColumn(column).data().toString();
            }
        }
        return shown;
    };
    const auto before = texts();
    ASSERT_GT(before.size(), 100u);

    std::map<Cell, int> told;
    int notices = 0;
    const QMetaObject::Connection counting = QObject::connect(
        &model, &QAbstractItemModel::dataChanged, [&](const QModelIndex &topLeft, const QModelIndex &bottomRight) {
            ++notices;
            for (int row = topLeft.row(); row <= bottomRight.row(); ++row) {
                const QModelIndex index = model.index(row, 0, topLeft.parent());
                const auto identity = index.data(IdentityRole).value<ProcessIdentity>();
                for (int column = topLeft.column(); column <= bottomRight.column(); ++column) ++told[{identity.pid, identity.startTimeUnixMs, column}];
            }
        });
    poll(0, 1.0);  // figures only, every process's
    QObject::disconnect(counting);

    const auto after = texts();
    std::set<std::pair<int32_t, uint64_t>> rowsWithChanges;
    for (const auto &[cell, text] : after) {
        const auto earlier = before.find(cell);
        ASSERT_NE(earlier, before.end()) << "the rows on screen moved";
        if (earlier->second != text) rowsWithChanges.insert({std::get<0>(cell), std::get<1>(cell)});
    }
    // Every changed cell is told once; a row without changes is not told at all.
    for (const auto &[cell, text] : after) {
        const auto found = told.find(cell);
        const int times = found == told.end() ? 0 : found->second;
        if (before.at(cell) != text) {
            EXPECT_EQ(times, 1) << "pid " << std::get<0>(cell) << " column " << std::get<2>(cell);
        } else if (!rowsWithChanges.contains({std::get<0>(cell), std::get<1>(cell)})) {
            EXPECT_EQ(times, 0) << "pid " << std::get<0>(cell) << " column " << std::get<2>(cell);
        } else {
            EXPECT_LE(times, 1) << "pid " << std::get<0>(cell) << " column " << std::get<2>(cell);
        }
    }
    const int changedRows = static_cast<int>(rowsWithChanges.size());
    ASSERT_GT(changedRows, 10);
    // Neighbouring rows share their notices: far fewer than one per changed row.
    EXPECT_LT(notices, changedRows / 2);
}

}  // namespace
