/*
 * Checks the rules for the outline's columns: which ones show and in what order, how hiding works,
 * and their identifiers, widths, header titles and menu entries. Stored settings arrive as lists
 * of identifiers that may hold unknown, repeated or currently unavailable names, and the layout
 * has to resolve them to ProcessColumn values without failing. The name column is special
 * throughout: it leads every resolved list and cannot be hidden. The helpers ids and split
 * translate between columns, lists and space-separated text, so that the tables stay readable.
 */
#include <gtest/gtest.h>

#include "Outline/Cells/ProcessColumnLayout.h"

namespace quillmoor::appkit {
namespace {

QStringList ids(const std::vector<ProcessColumn> &columns) {
    QStringList out;
    for (ProcessColumn c : columns) out.append(ProcessColumnLayout::identifier(c));
    return out;
}

// Skipping empty parts makes "" an empty list instead of a list with one empty identifier, and it
// lets a trailing space do no harm.
QStringList split(const char *text) { return QString::fromLatin1(text).split(QLatin1Char(' '), Qt::SkipEmptyParts); }

TEST(ProcessColumnLayoutTest, ResolvesStoredOrderAndHiddenList) {
    struct Case {
        const char *label;
        bool gpu;
        bool network;
        const char *order;
        const char *hidden;
        const char *expected;
    };
    // The name comes first, then the usable stored entries at their first occurrence, then the
    // remaining available columns in default order. "state cpu bogus cpu name" thus gives name,
    // state, cpu and after them pid, treeCPU, rss, treeRSS and started. Columns that become
    // available later, such as the network ones, join at the end, so a stored order survives a
    // changed setting.
    const Case cases[] = {
        {"defaults", false, false, "", "", "name pid cpu treeCPU rss treeRSS started state"},
        {"defaults with gpu and network", true, true, "", "",
         "name pid cpu treeCPU gpu treeGPU rss treeRSS netIn netOut treeNetIn treeNetOut started state"},
        {"unknown, repeated and name entries skipped", false, false, "state cpu bogus cpu name", "",
         "name state cpu pid treeCPU rss treeRSS started"},
        {"hidden pid, name cannot be hidden", false, false, "", "name pid", "name cpu treeCPU rss treeRSS started state"},
        {"unavailable columns in the order are skipped", false, false, "gpu netIn started", "",
         "name started pid cpu treeCPU rss treeRSS state"},
        {"network turned on after an order was stored", false, true, "state cpu pid treeCPU rss treeRSS started", "",
         "name state cpu pid treeCPU rss treeRSS started netIn netOut treeNetIn treeNetOut"},
        {"hidden entries are exact strings", false, false, "", "PID cpu ", "name pid treeCPU rss treeRSS started state"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ids(ProcessColumnLayout::resolvedColumns(c.gpu, c.network, split(c.order), split(c.hidden))),
                  split(c.expected))
            << c.label;
    }
}

TEST(ProcessColumnLayoutTest, ToggleRemovesEveryOccurrenceAndIgnoresName) {
    struct Case {
        const char *hidden;
        const char *toggled;
        const char *expected;
    };
    // An entry already in the list is removed and any other is appended, except name, which leaves
    // the list as it was. An unknown identifier is not filtered here: bogus is kept, and resolving
    // the columns skips it later.
    const Case cases[] = {
        {"", "pid", "pid"},
        {"pid", "pid", ""},
        {"pid cpu pid", "pid", "cpu"},  // a repeated entry must not keep the column hidden
        {"cpu", "name", "cpu"},
        {"cpu", "bogus", "cpu bogus"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ProcessColumnLayout::toggledHidden(split(c.hidden), QString::fromLatin1(c.toggled)), split(c.expected))
            << c.hidden << " / " << c.toggled;
    }
    // The first occurrence keeps its place and the later ones are dropped.
    EXPECT_EQ(ProcessColumnLayout::deduplicated(split("cpu pid cpu rss pid")), split("cpu pid rss"));
}

TEST(ProcessColumnLayoutTest, IdentifiersRoundTripAndUnknownNamesGiveNone) {
    for (ProcessColumn column : ProcessColumnLayout::allColumns()) {
        // Both mappings are checked there and back for every column, so two columns sharing an
        // identifier or an index would fail here.
        EXPECT_EQ(ProcessColumnLayout::column(ProcessColumnLayout::identifier(column)), column);
        EXPECT_EQ(ProcessColumnLayout::columnAt(ProcessColumnLayout::logicalIndex(column)), column);
    }
    // Lookup is case-sensitive, so "Name" does not find the name column.
    EXPECT_FALSE(ProcessColumnLayout::column(u"Name"));
    EXPECT_FALSE(ProcessColumnLayout::column(u""));
    // The fourteen columns use the indexes 0 to 13, so 14 is the first one past the end.
    EXPECT_FALSE(ProcessColumnLayout::columnAt(14));
    // The two columns whose sort modes are stored under other words than their identifiers.
    EXPECT_STREQ(core::rawValue(ProcessColumnLayout::sortMode(ProcessColumn::started)), "startTime");
    EXPECT_STREQ(core::rawValue(ProcessColumnLayout::sortMode(ProcessColumn::state)), "status");
}

TEST(ProcessColumnLayoutTest, WidthsStayWithinEachColumnsLimits) {
    struct Case {
        ProcessColumn column;
        int requested;
        int expected;
    };
    // Limits differ by column and hold at both ends: name runs from 160 to 800, and pid turns 481
    // into 480. A width within the limits, such as 300 for name, comes back unchanged.
    const Case cases[] = {
        {ProcessColumn::name, 100, 160}, {ProcessColumn::name, 900, 800}, {ProcessColumn::name, 300, 300},
        {ProcessColumn::pid, 10, 44},    {ProcessColumn::pid, 481, 480},  {ProcessColumn::treeRSS, 60, 64},
        {ProcessColumn::state, 52, 52},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ProcessColumnLayout::clampedWidth(c.column, c.requested), c.expected)
            << ProcessColumnLayout::identifier(c.column).toStdString() << " " << c.requested;
    }
}

TEST(ProcessColumnLayoutTest, HeaderTitleCarriesTheArrowOnlyOnTheSortedColumn) {
    using core::TreeSortDirection;
    using core::TreeSortMode;
    EXPECT_EQ(ProcessColumnLayout::headerTitle(ProcessColumn::started, TreeSortMode::started, TreeSortDirection::descending),
              QStringLiteral("Started \u2193"));
    EXPECT_EQ(ProcessColumnLayout::headerTitle(ProcessColumn::cpu, TreeSortMode::cpu, TreeSortDirection::ascending),
              QStringLiteral("CPU \u2191"));
    // Sorting by cpu must not mark treeCPU, although the two are closely related: the arrow needs
    // the column's own sort mode.
    EXPECT_EQ(ProcessColumnLayout::headerTitle(ProcessColumn::treeCPU, TreeSortMode::cpu, TreeSortDirection::ascending),
              ProcessColumnLayout::baseTitle(ProcessColumn::treeCPU));
    // Localised titles come from the core tables, not the raw key.
    EXPECT_FALSE(ProcessColumnLayout::baseTitle(ProcessColumn::treeNetOut).startsWith(QStringLiteral("tree.")));
}

TEST(ProcessColumnLayoutTest, MenuListsConfigurableColumnsInDefaultOrderWithVisibility) {
    // Both optional groups are switched off and rss is hidden. The hidden column must still be
    // listed, marked as not visible, or the menu would offer no way to bring it back.
    const auto entries = ProcessColumnLayout::menuEntries(false, false, split("rss"));
    QStringList listed;
    for (const ColumnMenuEntry &e : entries) {
        listed.append(e.identifier);
        EXPECT_EQ(e.visible, e.identifier != QLatin1String("rss")) << e.identifier.toStdString();
    }
    // Name is missing from the menu because it cannot be hidden, and the GPU and network columns
    // are missing because they are unavailable.
    EXPECT_EQ(listed, split("pid cpu treeCPU rss treeRSS started state"));
}

}  // namespace
}  // namespace quillmoor::appkit
