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
    const int room = defaultSize.width() - SidebarView::kIdealWidth - 2 * handleWidth;
    const int inspector = std::clamp(room - std::max(treeWanted, treeMinimumWidth), inspectorMinimumWidth,
                                     inspectorIdealWidth);
    return {SidebarView::kIdealWidth, room - inspector, inspector};
}

int treeRowHeight(const QString &raw) {
    return design::rowHeight(preferredDensity(raw));
}

}  // namespace quillmoor::appkit::MainWindowLayoutRules
