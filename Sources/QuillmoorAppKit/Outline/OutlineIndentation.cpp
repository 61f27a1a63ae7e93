/*
 * Turns pixel widths into whole indentation steps, with row() weighing fittingSteps() against the
 * steps its caller gives for the mark.
 */
#include "Outline/OutlineIndentation.h"

#include <algorithm>

namespace quillmoor::appkit {

int OutlineIndentation::fittingSteps() const {
    if (step <= 0) return 1;
    // With a column of 300, a usual name of 140, a smaller nameStart and steps of 20, 160 / 20
    // gives 8.
    return std::max(1, (columnWidth - std::max(nameStart, usualName)) / step);
}

int OutlineIndentation::markSteps(int markWidth, bool disclosure) const {
    if (step <= 0) return 1;
    const int room = std::max(0, markWidth) + 2 * markPadding;
    return (room + step - 1) / step + (disclosure ? 1 : 0);
}

OutlineIndentation::Row OutlineIndentation::row(int depth, int markSteps) const {
    const int fitting = fittingSteps();
    if (depth <= fitting) return {depth, false};
    const int bounded = std::max(fitting, markSteps);
    if (bounded >= depth) return {depth, false};
    return {bounded, true};
}

int OutlineIndentation::leastColumnWidth(int depth, int markSteps) const {
    return nameStart + std::max(0, step) * std::clamp(depth, 0, std::max(0, markSteps));
}

}  // namespace quillmoor::appkit
