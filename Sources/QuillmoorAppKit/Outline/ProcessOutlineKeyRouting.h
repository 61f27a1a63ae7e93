// Which outline action a key press means. Only Shift, Ctrl, Alt and Meta take part: the keypad flag that
// arrow keys may carry is ignored. Absent: the key is not the outline's, the standard handling runs.
#pragma once

#include <Qt>

#include <optional>

namespace quillmoor::appkit {

namespace ProcessOutlineKeyRouting {

enum class Action {
    moveUp,
    moveDown,
    toggleExpansion,
    expand,
    expandSubtree,
    collapseSubtree,
    collapse,
    clearSubtreeFocus,
    quitSelected,
    consume,  // swallowed without effect
};

std::optional<Action> action(int key, Qt::KeyboardModifiers modifiers);

}  // namespace ProcessOutlineKeyRouting
}  // namespace quillmoor::appkit
