#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <vector>

#include <QApplication>
#include <QFont>
#include <QMenu>
#include <QMouseEvent>
#include <QStandardItemModel>
#include <QTreeView>

#include "../support/OutlineTestSession.h"
#include "Outline/ProcessColumnEditor.h"
#include "Outline/ProcessOutlineView.h"
#include "Outline/ProcessHeaderView.h"
#include "Outline/Cells/ProcessDataCellDelegate.h"
#include "Outline/Cells/ProcessNameCellDelegate.h"

namespace quillmoor::appkit {
namespace {

using testing::OutlineTestSession;

int idx(ProcessColumn c) { return ProcessColumnLayout::logicalIndex(c); }

QStringList split(const char *text) { return QString::fromLatin1(text).split(QLatin1Char(' '), Qt::SkipEmptyParts); }

class ProcessHeaderViewTest : public ::testing::Test {
protected:
    ProcessHeaderViewTest() : model(3, kProcessColumnCount) {
        header = new ProcessHeaderView(&view);
        view.setHeader(header);
        view.setModel(&model);
        view.resize(1400, 300);
        view.show();
    }

    QStringList shown() const {
        QStringList out;
        for (ProcessColumn c : header->visibleColumns()) out.append(ProcessColumnLayout::identifier(c));
        return out;
    }

    void sendMouse(QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
        QMouseEvent event(type, at, header->viewport()->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(header->viewport(), &event);
    }

    QStandardItemModel model;
    QTreeView view;
    ProcessHeaderView *header = nullptr;
};

TEST_F(ProcessHeaderViewTest, AppliesOrderHidesTheRestAndResetsWidths) {
    header->applyColumns(ProcessColumnLayout::resolvedColumns(false, false, split("state cpu"), split("rss")));
    EXPECT_EQ(shown(), split("name state cpu pid treeCPU treeRSS started"));
    EXPECT_EQ(header->persistedColumnOrder(), split("state cpu pid treeCPU treeRSS started"));
    EXPECT_TRUE(header->isSectionHidden(idx(ProcessColumn::gpu)));

    header->resizeSection(idx(ProcessColumn::name), 400);
    header->resizeSection(idx(ProcessColumn::cpu), 200);
    header->applyColumns(ProcessColumnLayout::resolvedColumns(false, false, {}, {}));
    EXPECT_EQ(shown(), split("name pid cpu treeCPU rss treeRSS started state"));
    EXPECT_EQ(header->sectionSize(idx(ProcessColumn::name)), 400);  // name keeps its width
    EXPECT_EQ(header->sectionSize(idx(ProcessColumn::cpu)), header->defaultWidth(ProcessColumn::cpu));
    EXPECT_EQ(header->sectionSize(idx(ProcessColumn::rss)), header->defaultWidth(ProcessColumn::rss));
}

// A larger desktop font (a dark desktop theme brings one) once left "Tree CPU ↓" wider than its section, and
// the right-aligned title lost its start: "ree CPU". Every title reads whole at its default width, whichever
// column carries the arrow; a section the user narrows shortens the words and keeps the arrow.
TEST_F(ProcessHeaderViewTest, TitlesReadWholeAtTheirDefaultWidthsInLargerText) {
    for (const int pixels : {12, 15, 18}) {
        SCOPED_TRACE(pixels);
        QFont font = header->font();
        font.setPixelSize(pixels);
        header->setFont(font);
        header->applyColumns(ProcessColumnLayout::resolvedColumns(true, true, {}, {}));
        for (ProcessColumn sorted : ProcessColumnLayout::allColumns()) {
            for (const auto direction : {core::TreeSortDirection::ascending, core::TreeSortDirection::descending}) {
                const core::TreeSortMode mode = ProcessColumnLayout::sortMode(sorted);
                header->updateTitles(mode, direction);
                for (ProcessColumn column : header->visibleColumns()) {
                    EXPECT_EQ(header->shownTitle(column), ProcessColumnLayout::headerTitle(column, mode, direction))
                        << ProcessColumnLayout::identifier(column).toStdString();
                }
            }
        }
    }
    header->updateTitles(core::TreeSortMode::treeCPU, core::TreeSortDirection::descending);
    header->resizeSection(idx(ProcessColumn::treeCPU), ProcessColumnLayout::widths(ProcessColumn::treeCPU).minimum);
    const QString narrowed = header->shownTitle(ProcessColumn::treeCPU);
    EXPECT_TRUE(narrowed.startsWith(QLatin1Char('T'))) << narrowed.toStdString();
    EXPECT_TRUE(narrowed.endsWith(QStringLiteral("\u2026 \u2193"))) << narrowed.toStdString();
    EXPECT_LE(header->fontMetrics().horizontalAdvance(narrowed), header->sectionSize(idx(ProcessColumn::treeCPU)));
}

// A column that gives way stops where its widest ordinary figure still reads whole: at the desktop's usual
// 9-point text the whole-pixel advance of "23:59:59" and "sleeping" fell a fraction short of the exact one that
// eliding compares with, and the cells at that width showed "23:59:…" and "sleepi…".
TEST_F(ProcessHeaderViewTest, EveryFigureReadsWholeAtItsColumnsCompactWidth) {
    for (const double points : {8.0, 9.0, 10.0, 11.0, 12.0, 13.5}) {
        QFont font = view.font();
        font.setPointSizeF(points);
        view.setFont(font);
        for (ProcessColumn column : ProcessColumnLayout::allColumns()) {
            if (column == ProcessColumn::name) continue;
            const QString figure = ProcessColumnLayout::wideFigure(column);
            EXPECT_EQ(ProcessDataCellDelegate::shownText(column, figure, font, header->compactWidth(column)).toStdString(),
                      figure.toStdString())
                << points << " pt, " << ProcessColumnLayout::identifier(column).toStdString();
        }
    }
}

// The name column takes what the other columns leave, so no name is shortened while the tree has room. When
// that is less than a usable name (sixteen letters two levels down), the other columns give way first, each
// down to what its figures need, and only then does the tree scroll sideways: the name never drops below its
// usable width (it once fell to "…" on every row when the network columns came in). Once the user sizes it,
// it keeps the user's width.
TEST_F(ProcessHeaderViewTest, TheNameColumnTakesTheWidthTheOthersLeaveAndTheOthersGiveWayFirst) {
    for (const bool network : {false, true}) {
        for (const bool gutter : {false, true}) {
            header->setActivityGutterEnabled(gutter);
            header->applyColumns(ProcessColumnLayout::resolvedColumns(false, network, {}, {}));
            int defaults = 0;
            int compacts = 0;
            for (ProcessColumn c : header->visibleColumns()) {
                if (c == ProcessColumn::name) continue;
                defaults += header->defaultWidth(c);
                compacts += header->compactWidth(c);
            }
            const int usable = header->usableNameWidth();
            for (const int width : {1600, 1100, 800, 680, 560, 400}) {
                SCOPED_TRACE(::testing::Message() << "network " << network << ", gutter " << gutter << ", " << width);
                view.resize(width, 300);
                QApplication::processEvents();
                const int room = header->width();
                const int name = header->sectionSize(idx(ProcessColumn::name));
                int others = 0;
                for (ProcessColumn c : header->visibleColumns()) {
                    if (c == ProcessColumn::name) continue;
                    const int size = header->sectionSize(idx(c));
                    others += size;
                    EXPECT_GE(size, header->compactWidth(c)) << ProcessColumnLayout::identifier(c).toStdString();
                    EXPECT_LE(size, header->defaultWidth(c)) << ProcessColumnLayout::identifier(c).toStdString();
                }
                EXPECT_GE(name, usable);
                if (room - defaults >= usable) {
                    EXPECT_EQ(others, defaults);
                    EXPECT_EQ(name, std::clamp(room - defaults, 160, 800));
                } else if (room - compacts >= usable) {
                    EXPECT_EQ(name, usable);
                    EXPECT_EQ(header->length(), room);  // no sideways scrolling yet
                } else {
                    EXPECT_EQ(others, compacts);
                    EXPECT_EQ(name, usable);
                    EXPECT_GT(header->length(), room);
                }
            }
            // With room again, every column is back at its default width.
            view.resize(1600, 300);
            QApplication::processEvents();
            for (ProcessColumn c : header->visibleColumns()) {
                if (c == ProcessColumn::name) continue;
                EXPECT_EQ(header->sectionSize(idx(c)), header->defaultWidth(c));
            }
        }
    }
    header->resizeSection(idx(ProcessColumn::name), 333);
    view.resize(1200, 300);
    QApplication::processEvents();
    EXPECT_EQ(header->sectionSize(idx(ProcessColumn::name)), 333);
    EXPECT_FALSE(header->nameFollowsWidth());
}

// A tree that grows only with its window (a snapshot window's, beside an inspector that keeps its minimum width)
// has its name give way below a usable width, down to its least, before a figure column leaves the view: at the
// window's default size a vertical scroll bar once put the State column partly out of view. With less room still
// the view scrolls sideways, the name at its least width; without giving way the name keeps its usable width.
TEST_F(ProcessHeaderViewTest, ANameThatGivesWayBeforeScrollingGoesDownToItsLeastWidthFirst) {
    header->applyColumns(ProcessColumnLayout::resolvedColumns(false, false, {}, {}));
    header->updateTitles(core::TreeSortMode::treeCPU, core::TreeSortDirection::descending);
    int compacts = 0;
    for (ProcessColumn c : header->visibleColumns()) {
        if (c != ProcessColumn::name) compacts += header->compactWidth(c);
    }
    const int usable = header->usableNameWidth();
    const int least = header->leastNameWidth();
    ASSERT_LT(least + 2, usable);
    const int between = (least + usable) / 2;
    const int chrome = view.width() - view.viewport()->width();
    const struct Case {
        const char *what;
        bool givesWay;
        int nameRoom;  // the viewport's width less the others' compact widths
        int name;
    } cases[] = {
        {"a usable name just fits", true, usable, usable},
        {"between the least and a usable name", true, between, between},
        {"just the least", true, least, least},
        {"less than the least", true, least - 20, least},
        {"between, not giving way", false, between, usable},
        {"less than the least, not giving way", false, least - 20, usable},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        header->setNameGivesWayBeforeScrolling(c.givesWay);
        view.resize(c.nameRoom + compacts + chrome, 300);
        QApplication::processEvents();
        ASSERT_EQ(view.viewport()->width(), c.nameRoom + compacts);
        EXPECT_TRUE(header->nameFollowsWidth());
        EXPECT_EQ(header->sectionSize(idx(ProcessColumn::name)), c.name);
        for (ProcessColumn column : header->visibleColumns()) {
            if (column == ProcessColumn::name) continue;
            EXPECT_EQ(header->sectionSize(idx(column)), header->compactWidth(column))
                << ProcessColumnLayout::identifier(column).toStdString();
            EXPECT_EQ(header->shownTitle(column), header->title(column));
        }
        EXPECT_EQ(header->length(), std::max(view.viewport()->width(), c.name + compacts));
    }
}

// Giving way stops where a title still reads whole: the sorted "Tree CPU ↓" once read "Tree… ↓" beside the
// network columns, beside the activity gutter and in a GTK desktop's 10 and 11 point text, because a column
// gave way down to its widest figure alone. Whatever the font, the columns shown, the sort and the width, every
// title reads whole, with its arrow.
TEST_F(ProcessHeaderViewTest, EveryTitleReadsWholeWhereverTheColumnsGiveWay) {
    const QFont standard = view.font();
    for (const double points : {0.0, 10.0, 11.0}) {
        QFont font = standard;
        if (points > 0) font.setPointSizeF(points);
        view.setFont(font);
        for (const bool network : {false, true}) {
            for (const bool gutter : {false, true}) {
                header->setActivityGutterEnabled(gutter);
                header->applyColumns(ProcessColumnLayout::resolvedColumns(false, network, {}, {}));
                for (const ProcessColumn sorted : {ProcessColumn::treeCPU, ProcessColumn::treeNetOut,
                                                   ProcessColumn::started, ProcessColumn::name}) {
                    header->updateTitles(ProcessColumnLayout::sortMode(sorted), core::TreeSortDirection::descending);
                    for (const int width : {1600, 900, 680, 500}) {
                        SCOPED_TRACE(::testing::Message()
                                     << points << " pt, network " << network << ", gutter " << gutter << ", sorted by "
                                     << ProcessColumnLayout::identifier(sorted).toStdString() << ", " << width);
                        view.resize(width, 300);
                        QApplication::processEvents();
                        for (ProcessColumn c : header->visibleColumns()) {
                            EXPECT_EQ(header->shownTitle(c).toStdString(), header->title(c).toStdString());
                            EXPECT_GE(header->sectionSize(idx(c)), header->titleRect(idx(c)).width());
                        }
                    }
                }
            }
        }
    }
    view.setFont(standard);
}

// A chain of `names` and then `more` rows named "worker-N" below them, every row with all the columns.
QStandardItem *appendChain(QStandardItemModel &model, const std::vector<QString> &names, int more) {
    QStandardItem *parent = model.invisibleRootItem();
    std::vector<QString> all = names;
    for (int i = 0; i < more; ++i) all.push_back(QStringLiteral("worker-%1").arg(i + 1));
    for (const QString &name : all) {
        QList<QStandardItem *> row;
        for (int column = 0; column < kProcessColumnCount; ++column) {
            row.append(new QStandardItem(column == 0 ? name : QStringLiteral("1.0%")));
        }
        parent->appendRow(row);
        parent = row.first();
    }
    return parent;
}

std::vector<QString> buildChain() {
    std::vector<QString> out;
    for (const char *name : {"systemd", "systemd", "gnome-terminal-server", "bash", "make", "make", "sh", "ninja",
                             "ccache", "x86_64-linux-gnu-g++-12", "cc1plus", "as"}) {
        out.push_back(QString::fromLatin1(name));
    }
    return out;
}

// Every shown row's name cell, after the indentation as the view bounds it, holds the start of a name.
int narrowestNameRoom(const ProcessOutlineView &view) {
    int narrowest = std::numeric_limits<int>::max();
    std::vector<QModelIndex> open{QModelIndex()};
    while (!open.empty()) {
        const QModelIndex parent = open.back();
        open.pop_back();
        for (int row = 0; row < view.model()->rowCount(parent); ++row) {
            const QModelIndex index = view.model()->index(row, 0, parent);
            narrowest = std::min(narrowest, view.visualRect(index).width());
            if (view.isExpanded(index)) open.push_back(index);
        }
    }
    return narrowest;
}

// A tree deeper than the name column can set in keeps every figure column in view: the name column takes what
// the others leave at their compact widths and no more, and the view sets the deepest rows in no further than
// leaves the start of their names (their level written beside it instead). The column narrows again when those
// rows close. A width the user gave it is kept, widened only as far as a name's start and a level mark need,
// however deep the tree. Rows eight to ten levels down once showed an empty name; from about forty levels down
// the name column outgrew the view, and with it every figure column.
TEST(ProcessHeaderViewDepthTest, DeepRowsKeepTheirNamesStartAndEveryFigureColumnStaysInView) {
    QStandardItemModel chain(0, kProcessColumnCount);
    QStandardItem *deepest = appendChain(chain, buildChain(), 138);
    ProcessOutlineView view;
    ProcessHeaderView *header = view.processHeader();
    view.setModel(&chain);
    view.resize(680, 300);
    view.show();
    for (const auto &[network, gutter] : {std::pair(false, false), std::pair(false, true), std::pair(true, false)}) {
        SCOPED_TRACE(::testing::Message() << "network " << network << ", gutter " << gutter);
        const int nameStart = ProcessNameCellDelegate::leastWidthShowingNameStart(view.font(), gutter);
        header->setActivityGutterEnabled(gutter);
        header->applyColumns(ProcessColumnLayout::resolvedColumns(false, network, {}, {}));
        view.collapseAll();
        QApplication::processEvents();
        ASSERT_TRUE(header->nameFollowsWidth());
        const int shallow = header->sectionSize(idx(ProcessColumn::name));
        int compacts = 0;
        for (ProcessColumn c : header->visibleColumns()) {
            if (c != ProcessColumn::name) compacts += header->compactWidth(c);
        }
        for (const int open : {11, 39, 149}) {
            SCOPED_TRACE(open);
            view.collapseAll();
            QStandardItem *last = chain.item(0);
            for (int level = 0; level < open; ++level) {
                view.expand(chain.indexFromItem(last));
                last = last->child(0);
            }
            QApplication::processEvents();
            EXPECT_EQ(header->deepestShownLevel(), open);
            const int room = view.viewport()->width();
            EXPECT_GE(header->sectionSize(idx(ProcessColumn::name)), shallow);
            // As wide as the view, or as a usable name beside the others' compact widths where that is more.
            EXPECT_EQ(header->length(), std::max(room, header->usableNameWidth() + compacts));
            EXPECT_LE(header->usableNameWidth(), std::max(shallow, nameStart + 8 * view.indentation()));
            if (!network && !gutter) {
                EXPECT_EQ(header->length(), room) << "every figure column in view";
            }
            EXPECT_GE(narrowestNameRoom(view), nameStart);
        }
        EXPECT_EQ(view.rowIndentation(chain.indexFromItem(deepest)).level, 150);
        view.collapseAll();
        QApplication::processEvents();
        EXPECT_EQ(header->deepestShownLevel(), 0);
        EXPECT_EQ(header->sectionSize(idx(ProcessColumn::name)), shallow);
    }

    // The user's width, widened only while the deep rows show and only as far as a few levels need.
    const int nameStart = ProcessNameCellDelegate::leastWidthShowingNameStart(view.font(), false);
    header->resizeSection(idx(ProcessColumn::name), 160);
    EXPECT_FALSE(header->nameFollowsWidth());
    EXPECT_EQ(header->sectionSize(idx(ProcessColumn::name)), std::max(160, header->leastNameWidth()));
    view.expandRecursively(chain.index(0, 0));
    QApplication::processEvents();
    const int least = header->leastNameWidth();
    EXPECT_GT(least, 160);
    EXPECT_LT(least, nameStart + 10 * view.indentation());
    EXPECT_EQ(header->sectionSize(idx(ProcessColumn::name)), least);
    EXPECT_GE(narrowestNameRoom(view), nameStart);
    view.collapseAll();
    QApplication::processEvents();
    EXPECT_EQ(header->sectionSize(idx(ProcessColumn::name)), std::max(160, header->leastNameWidth()));
}

TEST_F(ProcessHeaderViewTest, ResizingStaysWithinLimits) {
    header->applyColumns(ProcessColumnLayout::resolvedColumns(false, false, {}, {}));
    header->resizeSection(idx(ProcessColumn::pid), 10);
    EXPECT_EQ(header->sectionSize(idx(ProcessColumn::pid)), 44);
    header->resizeSection(idx(ProcessColumn::name), 2000);
    EXPECT_EQ(header->sectionSize(idx(ProcessColumn::name)), 800);
    header->resizeSection(idx(ProcessColumn::state), 300);
    EXPECT_EQ(header->sectionSize(idx(ProcessColumn::state)), 300);
}

TEST_F(ProcessHeaderViewTest, NameColumnStaysFirst) {
    header->applyColumns(ProcessColumnLayout::resolvedColumns(false, false, {}, {}));
    const QStringList before = shown();
    header->moveSection(0, 3);
    EXPECT_EQ(shown(), before);
    header->moveSection(3, 0);
    EXPECT_EQ(shown(), before);
    header->moveSection(1, 3);
    EXPECT_EQ(shown(), split("name cpu treeCPU pid rss treeRSS started state"));
}

TEST_F(ProcessHeaderViewTest, ClickSortsButAPressAtTheRightEdgeResizes) {
    header->applyColumns(ProcessColumnLayout::resolvedColumns(false, false, {}, {}));
    std::vector<ProcessColumn> clicks;
    int reorders = 0;
    QObject::connect(header, &ProcessHeaderView::columnClicked, [&](ProcessColumn c) { clicks.push_back(c); });
    QObject::connect(header, &ProcessHeaderView::columnsReordered, [&] { ++reorders; });
    const int cpu = idx(ProcessColumn::cpu);
    const int right = header->sectionViewportPosition(cpu) + header->sectionSize(cpu);

    for (const QPoint at : {QPoint(right - 3, 12), QPoint(right - 2, 12)}) {
        sendMouse(QEvent::MouseButtonPress, at, Qt::LeftButton);
        sendMouse(QEvent::MouseButtonRelease, at, Qt::NoButton);
    }
    EXPECT_EQ(clicks, std::vector<ProcessColumn>{ProcessColumn::cpu});
    EXPECT_EQ(reorders, 0);
}

TEST_F(ProcessHeaderViewTest, DragThatReordersReportsOnlyTheReorder) {
    header->applyColumns(ProcessColumnLayout::resolvedColumns(false, false, {}, {}));
    int clicks = 0;
    int reorders = 0;
    QObject::connect(header, &ProcessHeaderView::columnClicked, [&](ProcessColumn) { ++clicks; });
    QObject::connect(header, &ProcessHeaderView::columnsReordered, [&] { ++reorders; });
    const int pid = idx(ProcessColumn::pid);
    const int rss = idx(ProcessColumn::rss);
    const QPoint from(header->sectionViewportPosition(pid) + 10, 12);
    const QPoint to(header->sectionViewportPosition(rss) + header->sectionSize(rss) - 8, 12);
    sendMouse(QEvent::MouseButtonPress, from, Qt::LeftButton);
    for (int x = from.x(); x <= to.x(); x += 10) sendMouse(QEvent::MouseMove, QPoint(x, 12), Qt::LeftButton);
    sendMouse(QEvent::MouseMove, to, Qt::LeftButton);
    sendMouse(QEvent::MouseButtonRelease, to, Qt::NoButton);
    EXPECT_EQ(reorders, 1);
    EXPECT_EQ(clicks, 0);
    EXPECT_NE(header->persistedColumnOrder().first(), QStringLiteral("pid"));
}

TEST_F(ProcessHeaderViewTest, TitlesChangeOnlyWhenTheSortDoes) {
    EXPECT_TRUE(header->updateTitles(core::TreeSortMode::started, core::TreeSortDirection::descending));
    EXPECT_EQ(header->title(ProcessColumn::started), QStringLiteral("Started \u2193"));
    EXPECT_EQ(header->title(ProcessColumn::cpu), QStringLiteral("CPU"));
    EXPECT_FALSE(header->updateTitles(core::TreeSortMode::started, core::TreeSortDirection::descending));
    EXPECT_TRUE(header->updateTitles(core::TreeSortMode::cpu, core::TreeSortDirection::descending));
    EXPECT_EQ(header->title(ProcessColumn::started), QStringLiteral("Started"));
}

TEST_F(ProcessHeaderViewTest, NoMenuWithoutEntries) {
    EXPECT_EQ(header->buildColumnMenu(&view), nullptr);
    header->columnMenuProvider = [] { return std::vector<ColumnMenuEntry>{}; };
    EXPECT_EQ(header->buildColumnMenu(&view), nullptr);
}

TEST_F(ProcessHeaderViewTest, EditorTogglesResetsAndFollowsTheSession) {
    OutlineTestSession session;
    session.order = split("state cpu state");  // a stored list with a repeat
    ProcessColumnEditor editor(&session, header, false);
    int rebuilds = 0;
    QObject::connect(&editor, &ProcessColumnEditor::columnsRebuilt, [&] { ++rebuilds; });
    EXPECT_EQ(shown(), split("name state cpu pid treeCPU rss treeRSS started"));

    std::unique_ptr<QMenu> menu(header->buildColumnMenu(&view));
    ASSERT_NE(menu, nullptr);
    const auto actions = menu->actions();
    EXPECT_FALSE(actions.first()->isEnabled());
    QAction *pidItem = nullptr;
    QStringList titles;
    for (QAction *a : actions) {
        if (a->data().toString() == QLatin1String("pid")) pidItem = a;
        if (!a->isSeparator()) titles.append(a->text());
    }
    ASSERT_NE(pidItem, nullptr);
    EXPECT_TRUE(pidItem->isChecked());
    EXPECT_EQ(titles.size(), 1 + 7 + 1);  // title, the configurable columns, reset
    pidItem->trigger();
    EXPECT_EQ(session.hidden, split("pid"));
    EXPECT_EQ(shown(), split("name state cpu treeCPU rss treeRSS started"));
    EXPECT_EQ(rebuilds, 1);

    session.setNetwork(true);
    // The network columns join in default order, between treeRSS and started.
    EXPECT_EQ(shown(), split("name state cpu treeCPU rss treeRSS netIn netOut treeNetIn treeNetOut started"));
    EXPECT_EQ(rebuilds, 2);

    menu.reset(header->buildColumnMenu(&view));
    menu->actions().last()->trigger();  // reset
    EXPECT_TRUE(session.order.isEmpty());
    EXPECT_TRUE(session.hidden.isEmpty());
    EXPECT_EQ(shown(), split("name pid cpu treeCPU rss treeRSS netIn netOut treeNetIn treeNetOut started state"));
    EXPECT_EQ(rebuilds, 3);
}

TEST_F(ProcessHeaderViewTest, PersistingADraggedOrderDoesNotRebuild) {
    OutlineTestSession session;
    ProcessColumnEditor editor(&session, header, false);
    int rebuilds = 0;
    QObject::connect(&editor, &ProcessColumnEditor::columnsRebuilt, [&] { ++rebuilds; });
    header->resizeSection(idx(ProcessColumn::cpu), 150);
    header->moveSection(header->visualIndex(idx(ProcessColumn::state)), 1);
    editor.persistColumnOrderFromHeader();
    EXPECT_EQ(session.order, split("state pid cpu treeCPU rss treeRSS started"));
    EXPECT_EQ(rebuilds, 0);
    EXPECT_EQ(header->sectionSize(idx(ProcessColumn::cpu)), 150);
}

}  // namespace
}  // namespace quillmoor::appkit
