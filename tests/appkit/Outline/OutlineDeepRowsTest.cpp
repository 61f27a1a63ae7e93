// Rows deeper than the name column can set in. Chains 40, 150 and 2,000 processes deep (and, beside them, a long
// shallow list and a short tree), opened as documents in a snapshot window of its own default size and of the
// main window's, and focused at their deepest row, show the start of every name in view beside every figure
// column whole: deeper rows are set in no further and show their level beside their name (rendered in both
// appearances to build/default/outline-gallery/). The tree's share of the live window with a 2,000-deep chain
// open beside a shallow tree does the same, and the pointer finds a bounded row's triangle where it is drawn.
#include <gtest/gtest.h>

#include <QApplication>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QStyleOptionViewItem>
#include <QTest>

#include "../../design/DesignTestSupport.h"
#include "../SnapshotWindow/SnapshotWindowTestSupport.h"
#include "../support/OutlineTestSession.h"
#include "Outline/Cells/NameCellLayout.h"
#include "Outline/Cells/ProcessDataCellDelegate.h"
#include "Outline/Cells/ProcessCellContent.h"
#include "Outline/Cells/ProcessNameCellDelegate.h"
#include "Outline/Cells/ProcessTreeRoles.h"
#include "Outline/OutlineNesting.h"
#include "Outline/ProcessHeaderView.h"
#include "Outline/ProcessOutlineHost.h"
#include "Outline/ProcessOutlineKeyHandling.h"
#include "Outline/ProcessOutlineView.h"
#include "SnapshotWindow/SnapshotWindow.h"
#include "Tokens/TypeTokens.h"

namespace quillmoor::appkit {
namespace {

using core::ProcessIdentity;
using testing::sid;
using testing::srow;

constexpr int kNameColumn = 0;

// Each process the child of the one before, named as a recursing script's processes would be.
std::vector<core::ProcessSummary> chain(int32_t length, int32_t firstPid = 1) {
    std::vector<core::ProcessSummary> rows;
    rows.reserve(static_cast<size_t>(length));
    for (int32_t i = 0; i < length; ++i) {
        core::ProcessSummary row = srow(firstPid + i, i == 0 ? 0 : firstPid + i - 1, "", 0.5, QStringLiteral("/usr/bin/bash"));
        row.name = QStringLiteral("recurse-%1").arg(i + 1);
        rows.push_back(std::move(row));
    }
    return rows;
}

int depthOf(QModelIndex index) {
    int depth = 0;
    for (index = index.parent(); index.isValid(); index = index.parent()) ++depth;
    return depth;
}

// The rows that lie in the view, top to bottom.
std::vector<QModelIndex> rowsInView(const ProcessOutlineView &view) {
    std::vector<QModelIndex> rows;
    const int x = view.columnViewportPosition(kNameColumn) + 1;
    for (QModelIndex index = view.indexAt(QPoint(x, 0)); index.isValid(); index = view.indexBelow(index)) {
        const QRect rect = view.visualRect(index);
        if (rect.top() >= view.viewport()->height()) break;
        rows.push_back(index.siblingAtColumn(kNameColumn));
    }
    return rows;
}

// Every figure column lies in the view, and nothing scrolls sideways.
void expectEveryColumnInView(const ProcessOutlineView &view) {
    const ProcessHeaderView &header = *view.processHeader();
    EXPECT_EQ(view.horizontalScrollBar()->maximum(), 0);
    for (ProcessColumn column : header.visibleColumns()) {
        const int logical = ProcessColumnLayout::logicalIndex(column);
        EXPECT_GE(view.columnViewportPosition(logical), 0) << ProcessColumnLayout::identifier(column).toStdString();
        EXPECT_LE(view.columnViewportPosition(logical) + view.columnWidth(logical), view.viewport()->width())
            << ProcessColumnLayout::identifier(column).toStdString();
    }
}

// Every figure column's title, and its figure on each row in view, read whole ("sleepin" once lay under the
// scroll bar).
void expectEveryTitleAndFigureWhole(const ProcessOutlineView &view, const std::vector<QModelIndex> &rows) {
    const ProcessHeaderView &header = *view.processHeader();
    for (ProcessColumn column : header.visibleColumns()) {
        if (column == ProcessColumn::name) continue;
        SCOPED_TRACE(ProcessColumnLayout::identifier(column).toStdString());
        EXPECT_EQ(header.shownTitle(column), header.title(column));
        const int logical = ProcessColumnLayout::logicalIndex(column);
        for (const QModelIndex &row : rows) {
            const QString figure = row.siblingAtColumn(logical).data().toString();
            EXPECT_FALSE(figure.isEmpty());
            const int width = view.columnWidth(logical);
            EXPECT_EQ(ProcessDataCellDelegate::shownText(column, figure, view.font(), width), figure);
        }
    }
}

// Each row in view shows its name whole or at least its first six letters and an ellipsis, after its
// indentation, and reads it whole to a screen reader; a row set in less than its depth shows its true level in
// front of its triangle, in room of its own, and a row listed under an ancestor always does.
void expectEveryNameInViewShowsItsStart(const ProcessOutlineView &view, size_t expectedRows) {
    const std::vector<QModelIndex> rows = rowsInView(view);
    EXPECT_GE(rows.size(), expectedRows);
    const int section = view.columnViewportPosition(kNameColumn);
    QFont nameFont = design::TypeTokens::font(design::TypeTokens::body, view.font());
    nameFont.setWeight(QFont::Medium);
    for (const QModelIndex &index : rows) {
        const QString name = index.data().toString();
        SCOPED_TRACE(name.toStdString());
        const QRect cell = view.visualRect(index);
        EXPECT_GE(cell.left(), section);
        EXPECT_EQ(cell.right(), section + view.columnWidth(kNameColumn) - 1);
        QStyleOptionViewItem option;
        option.initFrom(&view);
        option.rect = cell;
        const NameCellLayout box = ProcessNameCellDelegate::layout(option, ProcessNameCellDelegate::content(index));
        const QString shown = ProcessNameCellDelegate::shownName(name, nameFont, box.name.toAlignedRect().width());
        if (shown != name) {
            EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
            EXPECT_TRUE(name.startsWith(shown.chopped(1))) << shown.toStdString();
            EXPECT_GE(shown.size() - 1, 6) << shown.toStdString();
        }
        // However short the cell shows it, a screen reader reads the whole name with its pid.
        EXPECT_TRUE(index.data(Qt::AccessibleTextRole)
                        .toString()
                        .startsWith(name + QStringLiteral(", PID ") + QString::number(index.data(PidRole).toInt())));
        const ProcessOutlineView::RowIndentation indentation = view.rowIndentation(index);
        const QVariant listed = index.data(DeepLevelRole);
        EXPECT_EQ(indentation.level, listed.isValid() ? listed.toInt() : depthOf(index) + 1);
        if (listed.isValid()) {
            EXPECT_TRUE(indentation.row.marked);
        }
        if (indentation.row.marked) {
            const int mark = QFontMetrics(OutlineNesting::levelFont(view.font()))
                                 .horizontalAdvance(OutlineNesting::levelText(indentation.level));
            // In front of the triangle's step, or in it where the row has no triangle.
            const int triangle = view.model()->hasChildren(index) ? view.indentation() : 0;
            EXPECT_GE(indentation.row.steps * view.indentation() - triangle, mark + 2 * OutlineIndentation::markPadding);
            EXPECT_EQ(cell.left(), section + indentation.row.steps * view.indentation());
        }
    }
}

SnapshotWindowParts partsWith(testing::RecordingServices &recording) {
    SnapshotWindowParts parts;
    parts.services = recording.services();
    return parts;
}

// A root above `children` processes, each a child of the root: a long list, but only two levels deep.
std::vector<core::ProcessSummary> bush(int32_t children) {
    std::vector<core::ProcessSummary> rows{srow(1, 0, "systemd", 0.1, QStringLiteral("/usr/lib/systemd/systemd"))};
    for (int32_t pid = 2; pid <= children + 1; ++pid) {
        core::ProcessSummary row = srow(pid, 1, "", 0.2, QStringLiteral("/usr/bin/worker"));
        row.name = QStringLiteral("session-worker-%1").arg(pid);
        rows.push_back(std::move(row));
    }
    return rows;
}

// The snapshot window's own default size, where its inspector keeps its minimum width and the tree has to hold
// the scroll bar, and the main window's; deep chains, a long shallow list and a short tree that needs no
// scroll bar.
TEST(OutlineDeepRows, DocumentsFocusedAtTheirDeepestRowShowEveryNameBesideEveryWholeFigure) {
    design::testing::WarningRecorder warnings;
    const QDir folder = design::testing::renderFolder("outline-gallery");
    const struct Document {
        QString name;
        std::vector<core::ProcessSummary> rows;
        ProcessIdentity focus;
        int focusLevel;
        size_t rowsInView;
    } documents[] = {
        {QStringLiteral("deep-chain-40"), chain(40), sid(40), 40, 10},
        {QStringLiteral("deep-chain-150"), chain(150), sid(150), 150, 10},
        {QStringLiteral("deep-chain-2000"), chain(2000), sid(2000), 2000, 10},
        {QStringLiteral("wide-80"), bush(80), sid(81), 2, 20},
        {QStringLiteral("shallow-3"), chain(3), sid(3), 3, 3},
    };
    for (const QSize size : {SnapshotWindow::kDefaultSize, QSize(1200, 720)}) {
        for (const Document &document : documents) {
            for (const design::testing::Appearance &appearance : design::testing::appearances()) {
                SCOPED_TRACE(::testing::Message() << document.name.toStdString() << " at " << size.width() << " x "
                                                  << size.height() << ", " << appearance.name);
                const core::SavedTreeSnapshot tree{QUuid::createUuid(), QStringLiteral("deep"),
                                                   QDateTime(QDate(2024, 3, 1), QTime(9, 30), Qt::UTC), document.rows};
                testing::RecordingServices recording;
                const SnapshotWindowRequest request{QUuid::createUuid(), tree, {}, document.focus, std::nullopt};
                SnapshotWindow window(request, core::AppPreferences::defaults(), partsWith(recording));
                window.setPalette(appearance.palette);
                window.resize(size);
                window.show();
                ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
                auto *outline = window.findChild<ProcessOutlineView *>();
                ASSERT_NE(outline, nullptr);
                auto *host = outline->findChild<ProcessOutlineHost *>();
                ASSERT_NE(host, nullptr);
                for (int i = 0; i < 3; ++i) testing::settle(*host);
                ASSERT_EQ(window.size(), size);
                // A list longer than the window holds takes the scroll bar's width from the columns.
                EXPECT_EQ(outline->verticalScrollBar()->isVisible(), document.rows.size() > 3);

                const QModelIndexList selected = outline->selectionModel()->selectedRows();
                ASSERT_EQ(selected.size(), 1);
                EXPECT_EQ(selected.front().data(IdentityRole).value<ProcessIdentity>(), document.focus);
                EXPECT_TRUE(outline->viewport()->rect().intersects(outline->visualRect(selected.front())));
                if (document.focusLevel > OutlineNesting::kNestedLevels) {
                    EXPECT_TRUE(selected.front().data(Qt::AccessibleTextRole).toString().endsWith(
                        OutlineNesting::levelText(document.focusLevel)));
                }
                expectEveryColumnInView(*outline);
                expectEveryTitleAndFigureWhole(*outline, rowsInView(*outline));
                expectEveryNameInViewShowsItsStart(*outline, document.rowsInView);
                // Deep rows stay set in no further than leaves their names' start; shallow ones are set in fully.
                EXPECT_EQ(outline->rowIndentation(selected.front()).row.marked, document.focusLevel >= 40);

                const QString sized = size == SnapshotWindow::kDefaultSize ? QStringLiteral("-980x680") : QString();
                const QString render = QStringLiteral("%1%2-%3").arg(document.name, sized, QLatin1String(appearance.name));
                ASSERT_TRUE(design::testing::saveRender(window, folder, render));
            }
        }
    }
    EXPECT_TRUE(design::testing::WarningRecorder::messages().isEmpty())
        << design::testing::WarningRecorder::messages().join('\n').toStdString();
}

// The tree's share of the default window beside the sidebar and the inspector (about 660 pixels, as wide as
// a shallow tree's columns need) with the whole tree open while a 2,000-deep chain exists: the name column once
// took 800 pixels of it, and every figure column lay beyond the view even beside shallow rows.
TEST(OutlineDeepRows, AChainTwoThousandDeepLeavesEveryFigureInTheLiveWindowsTreeShare) {
    core::ProcessStore store;
    testing::OutlineTestSession session(store);
    session.gutter = false;
    testing::FakeHelper helper;
    QWidget window;
    window.resize(660, 560);
    auto *host = new ProcessOutlineHost(store, session, helper, &window);
    host->view()->setGeometry(0, 0, 660, 560);
    window.show();
    ProcessOutlineView &view = *host->view();
    store.setFreezeOnSelection(false);
    core::ProcessSnapshot snapshot;
    snapshot.version = 1;
    snapshot.processes = chain(2000, 5000);
    snapshot.processes.insert(snapshot.processes.begin(),
                              {srow(1, 0, "systemd", 0.1), srow(300, 1, "systemd-journald", 0.2),
                               srow(310, 300, "journalctl", 0.0)});
    snapshot.processes[3].ppid = 1;  // the chain's first process is a child of init
    store.applySnapshot(std::move(snapshot));
    store.markLiveTreeDisplayReady();
    store.select(sid(1));
    testing::settle(*host);
    // As the window splits its width: the tree as wide as a shallow tree's columns need beside its scroll bar.
    const ProcessHeaderView &header = *view.processHeader();
    int compacts = 0;
    for (ProcessColumn c : header.visibleColumns()) {
        if (c != ProcessColumn::name) compacts += header.compactWidth(c);
    }
    const int shallowTree = std::max(660, header.usableNameWidth() + compacts + view.verticalScrollBar()->sizeHint().width());
    window.resize(shallowTree, 560);
    view.setGeometry(0, 0, shallowTree, 560);
    view.keyHandler()->expandSubtreeOfSelectedRow();
    testing::settle(*host);
    ASSERT_EQ(testing::shownRows(view, IdentityRole).size(), 2003u);
    ASSERT_TRUE(view.verticalScrollBar()->isVisible());
    EXPECT_EQ(header.length(), view.viewport()->width());

    expectEveryColumnInView(view);
    expectEveryNameInViewShowsItsStart(view, 15);
    // The shallow rows at the top read whole.
    for (const QModelIndex &index : rowsInView(view)) {
        if (depthOf(index) > 2) continue;
        QStyleOptionViewItem option;
        option.initFrom(&view);
        option.rect = view.visualRect(index);
        const NameCellLayout box = ProcessNameCellDelegate::layout(option, ProcessNameCellDelegate::content(index));
        const QFontMetrics metrics(design::TypeTokens::font(design::TypeTokens::body, view.font()));
        EXPECT_GE(box.name.width(), metrics.horizontalAdvance(index.data().toString())) << index.data().toString().toStdString();
    }
    const QDir folder = design::testing::renderFolder("outline-gallery");
    ASSERT_TRUE(design::testing::saveRender(window, folder, QStringLiteral("deep-chain-2000-live-share-top")));
    view.scrollToBottom();
    QApplication::processEvents();
    expectEveryColumnInView(view);
    expectEveryNameInViewShowsItsStart(view, 15);
    ASSERT_TRUE(design::testing::saveRender(window, folder, QStringLiteral("deep-chain-2000-live-share-bottom")));
}

// A bounded row's triangle answers where it is drawn: a click there closes and opens the row. Where Qt would
// have drawn it, at the row's full depth (now inside its name), a click selects the row and opens nothing, and
// a double click reaches the view as on any name.
TEST(OutlineDeepRows, TheTriangleOfABoundedRowAnswersWhereItIsDrawn) {
    QStandardItemModel model(0, kProcessColumnCount);
    QStandardItem *parent = model.invisibleRootItem();
    std::vector<QStandardItem *> levels;
    for (int level = 1; level <= 40; ++level) {
        QList<QStandardItem *> row;
        for (int column = 0; column < kProcessColumnCount; ++column) {
            row.append(new QStandardItem(column == 0 ? QStringLiteral("level-%1").arg(level) : QStringLiteral("1")));
        }
        parent->appendRow(row);
        levels.push_back(row.first());
        parent = row.first();
    }
    ProcessOutlineView view;
    view.setModel(&model);
    view.processHeader()->applyColumns(ProcessColumnLayout::resolvedColumns(false, false, {}, {}));
    view.resize(700, 900);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    view.expandAll();
    QApplication::processEvents();
    QSignalSpy doubleClicks(&view, &QAbstractItemView::doubleClicked);

    // The deepest bounded row with children whose full depth still lies inside the name column.
    const int section = view.columnViewportPosition(kNameColumn);
    QModelIndex row;
    int depth = 0;
    for (int level = 39; level >= 1 && !row.isValid(); --level) {
        const QModelIndex candidate = model.indexFromItem(levels[static_cast<size_t>(level - 1)]);
        const ProcessOutlineView::RowIndentation indentation = view.rowIndentation(candidate);
        if (indentation.row.marked && indentation.row.steps < level - 1 &&
            level * view.indentation() < view.columnWidth(kNameColumn)) {
            row = candidate;
            depth = level;
        }
    }
    ASSERT_TRUE(row.isValid());
    const int steps = view.rowIndentation(row).row.steps;
    const QRect triangle = view.disclosureRect(row);
    ASSERT_FALSE(triangle.isEmpty());
    EXPECT_EQ(triangle.right(), section + steps * view.indentation() - 1);
    EXPECT_EQ(view.visualRect(row).left(), section + steps * view.indentation());

    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, triangle.center());
    EXPECT_FALSE(view.isExpanded(row));
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, triangle.center());
    EXPECT_TRUE(view.isExpanded(row));

    // Where the row's triangle lies at its full depth.
    const QPoint unbounded(section + depth * view.indentation() - view.indentation() / 2, triangle.center().y());
    ASSERT_FALSE(triangle.contains(unbounded));
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, unbounded);
    EXPECT_TRUE(view.isExpanded(row));
    ASSERT_EQ(view.selectionModel()->selectedRows().size(), 1);
    EXPECT_EQ(view.selectionModel()->selectedRows().front(), row);
    QTest::mouseDClick(view.viewport(), Qt::LeftButton, {}, unbounded);
    EXPECT_TRUE(view.isExpanded(row));
    ASSERT_EQ(doubleClicks.size(), 1);
    EXPECT_EQ(doubleClicks.front().front().value<QModelIndex>(), row);
}

// Qt lays a row's name cell out after its full depth; a bounded row's name column is drawn apart, and none of
// Qt's own cell may show through it. A cell once set its clip instead of narrowing the view's, and the icon of
// the full-depth cell showed beside the name of rows a little deeper than the column sets in.
TEST(OutlineDeepRows, ABoundedRowShowsNothingOfItsFullDepthCell) {
    QStandardItemModel model(0, kProcessColumnCount);
    QStandardItem *parent = model.invisibleRootItem();
    for (int level = 1; level <= 30; ++level) {
        QList<QStandardItem *> row;
        for (int column = 0; column < kProcessColumnCount; ++column) row.append(new QStandardItem(QStringLiteral("x")));
        parent->appendRow(row);
        parent = row.first();
    }
    ProcessOutlineView view;
    view.setModel(&model);
    view.setItemDelegateForColumn(kNameColumn, new ProcessNameCellDelegate(&view));
    view.processHeader()->applyColumns(ProcessColumnLayout::resolvedColumns(false, false, {}, {}));
    view.setPalette(design::testing::lightPalette());
    view.resize(700, 900);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    view.expandAll();
    QApplication::processEvents();
    const QImage image = view.viewport()->grab().toImage();
    int checked = 0;
    for (QModelIndex index = model.index(0, 0); index.isValid(); index = view.indexBelow(index)) {
        const ProcessOutlineView::RowIndentation indentation = view.rowIndentation(index);
        if (!indentation.row.marked) continue;
        const QRect cell = view.visualRect(index);
        QStyleOptionViewItem option;
        option.initFrom(&view);
        option.rect = cell;
        const NameCellLayout box = ProcessNameCellDelegate::layout(option, ProcessNameCellDelegate::content(index));
        // Where Qt's own cell would show its icon, at the row's full depth: beyond this row's short name.
        const QRect icon = box.icon.toAlignedRect().translated((depthOf(index) + 1 - indentation.row.steps) * view.indentation(), 0);
        if (icon.left() < box.name.left() + 20 || icon.right() >= box.restricted.left()) continue;
        const QRgb background = image.pixel(icon.left() - 2, cell.center().y());
        for (int x = icon.left(); x <= icon.right(); ++x) {
            for (int y = icon.top(); y <= icon.bottom(); ++y) ASSERT_EQ(image.pixel(x, y), background) << x << "," << y;
        }
        ++checked;
    }
    EXPECT_GT(checked, 0);
}

// Sizing the name column to what its rows need, as a double click on its edge does, measures the rows in view as
// they are set in, not by their full depth: with a 150-level chain in view the column once went to its 800
// pixels and took every figure column out of the view.
TEST(OutlineDeepRows, SizingTheNameColumnToItsRowsMeasuresThemAsTheyAreSetIn) {
    QStandardItemModel model(0, kProcessColumnCount);
    QStandardItem *parent = model.invisibleRootItem();
    for (int level = 1; level <= 150; ++level) {
        QList<QStandardItem *> row;
        for (int column = 0; column < kProcessColumnCount; ++column) {
            row.append(new QStandardItem(column == 0 ? QStringLiteral("worker-%1").arg(level) : QStringLiteral("1")));
        }
        parent->appendRow(row);
        parent = row.first();
    }
    ProcessOutlineView view;
    view.setModel(&model);
    auto *names = new ProcessNameCellDelegate(&view);
    view.setItemDelegateForColumn(kNameColumn, names);
    ProcessHeaderView &header = *view.processHeader();
    header.applyColumns(ProcessColumnLayout::resolvedColumns(false, false, {}, {}));
    view.resize(720, 600);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    view.expandAll();
    QApplication::processEvents();
    ASSERT_EQ(header.length(), view.viewport()->width());

    for (const bool atTheEnd : {false, true}) {
        SCOPED_TRACE(atTheEnd ? "deepest rows" : "first rows");
        if (atTheEnd) view.scrollToBottom();
        QApplication::processEvents();
        view.resizeColumnToContents(kNameColumn);
        QApplication::processEvents();
        EXPECT_FALSE(header.nameFollowsWidth());
        EXPECT_LE(header.length(), view.viewport()->width());
        QStyleOptionViewItem option;
        option.initFrom(&view);
        for (const QModelIndex &index : rowsInView(view)) {
            EXPECT_GE(view.visualRect(index).width(), names->sizeHint(option, index).width()) << index.data().toString().toStdString();
        }
    }
}

}  // namespace
}  // namespace quillmoor::appkit
