#include "MainWindow/MainWindowLayoutRules.h"

namespace quillmoor::appkit::MainWindowLayoutRules {

design::QlmDensity preferredDensity(const QString &raw) {
    return design::densityFromRawValue(raw).value_or(design::QlmDensity::comfortable);
}

design::QlmDensity environmentDensity(const QString &raw, design::ContentSizeCategory sizeCategory) {
    return design::resolvedDensity(preferredDensity(raw), sizeCategory);
}

int treeRowHeight(const QString &raw) {
    return design::rowHeight(preferredDensity(raw));
}

}  // namespace quillmoor::appkit::MainWindowLayoutRules
