/*
 * Turns widths into pane arrangements, and the stored density text into a density and a row
 * height. The width functions are plain arithmetic over the three panes and their dividers, with
 * arrangePanes() built on neededWidth(). Both density results go through preferredDensity(), so an
 * unknown text falls back the same way in each.
 */
#include "MainWindow/MainWindowLayoutRules.h"

#include <algorithm>

#include "MainWindow/SidebarView.h"

namespace quillmoor::appkit::MainWindowLayoutRules {

design::QlmDensity preferredDensity(const QString &raw) {
    return design::densityFromRawValue(raw).value_or(design::QlmDensity::comfortable);
}

design::QlmDensity environmentDensity(const QString &raw, design::ContentSizeCategory sizeCategory) {
    return design::resolvedDensity(preferredDensity(raw), sizeCategory);
}

QList<int> initialSplit(int treeWanted, int handleWidth) {
    const int room = defaultSize.width() - 2 * handleWidth;
    const int tree = std::max(treeWanted, treeMinimumWidth);
    const int inspector = std::clamp(room - SidebarView::kIdealWidth - tree, inspectorMinimumWidth,
                                     inspectorIdealWidth);
    const int sidebar = std::clamp(room - inspector - tree, SidebarView::kMinimumWidth, SidebarView::kIdealWidth);
    // The tree takes what is left, so the widths add up to `room`, 1198 with 1-pixel handles. With
    // both side panes at their minimums the tree can get less than `treeWanted`.
    return {sidebar, room - sidebar - inspector, inspector};
}

PaneMinimums fixedMinimums() {
    return {.sidebar = SidebarView::kMinimumWidth, .tree = treeMinimumWidth, .inspector = inspectorMinimumWidth};
}

int neededWidth(SidePanes panes, int handleWidth, const PaneMinimums &minimums) {
    int width = minimums.tree;
    if (panes.sidebar) width += minimums.sidebar + handleWidth;
    if (panes.inspector) width += minimums.inspector + handleWidth;
    return width;
}

PaneArrangement arrangePanes(int width, SidePanes asked, SidePane kept, int handleWidth, const PaneMinimums &minimums,
                             TreeYield yield) {
    const auto treeBeside = [&](SidePanes panes) {
        // What the side panes and their dividers leave, capped at the tree's minimum; negative
        // when they alone exceed `width`.
        return std::min(minimums.tree, width - (neededWidth(panes, handleWidth, minimums) - minimums.tree));
    };
    if (neededWidth(asked, handleWidth, minimums) <= width) return {asked, treeBeside(asked)};
    const SidePanes sidebarOnly{true, false};
    const SidePanes inspectorOnly{false, true};
    const SidePanes keptFirst = kept == SidePane::sidebar ? sidebarOnly : inspectorOnly;
    const SidePanes otherThen = kept == SidePane::sidebar ? inspectorOnly : sidebarOnly;
    const int narrowest = std::min(minimums.tree, treeNarrowestWidth);
    for (const SidePanes alone : {keptFirst, otherThen}) {
        if (!(alone.sidebar ? asked.sidebar : asked.inspector)) continue;
        const int tree = treeBeside(alone);
        // With the fixed minimums, a 1-pixel handle and only the inspector asked for and kept,
        // width 700 leaves the tree 379, which passes. Width 400 leaves 79: enough for `whole` but
        // below 160 otherwise, and then the tree is shown alone.
        if (tree >= (alone == keptFirst && yield == TreeYield::whole ? 0 : narrowest)) return {alone, tree};
    }
    return {{}, std::max(0, treeBeside({}))};
}

int treeRowHeight(const QString &raw) {
    return design::rowHeight(preferredDensity(raw));
}

}  // namespace quillmoor::appkit::MainWindowLayoutRules
