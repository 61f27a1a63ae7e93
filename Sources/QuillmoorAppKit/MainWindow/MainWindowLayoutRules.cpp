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

SidePanes panesThatFit(int width, SidePanes asked, int handleWidth, const PaneMinimums &minimums) {
    if (neededWidth(asked, handleWidth, minimums) <= width) return asked;
    const SidePanes inspectorOnly{false, true};
    if (asked.inspector && neededWidth(inspectorOnly, handleWidth, minimums) <= width) return inspectorOnly;
    // Not even the inspector fits beside the tree: the sidebar has what is left, when it fits.
    const SidePanes sidebarOnly{true, false};
    return {asked.sidebar && neededWidth(sidebarOnly, handleWidth, minimums) <= width, false};
}

int treeRowHeight(const QString &raw) {
    return design::rowHeight(preferredDensity(raw));
}

}  // namespace quillmoor::appkit::MainWindowLayoutRules
