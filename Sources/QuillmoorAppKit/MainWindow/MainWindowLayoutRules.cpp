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

int treeRowHeight(const QString &raw) {
    return design::rowHeight(preferredDensity(raw));
}

}  // namespace quillmoor::appkit::MainWindowLayoutRules
