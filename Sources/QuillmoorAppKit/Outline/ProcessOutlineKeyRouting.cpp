/*
 * Maps a key and its modifiers to an outline action, without keeping any state between calls.
 */
#include "Outline/ProcessOutlineKeyRouting.h"

namespace quillmoor::appkit::ProcessOutlineKeyRouting {

std::optional<Action> action(int key, Qt::KeyboardModifiers modifiers) {
    // Other flags are masked out first, since the tests below compare for equality: Alt with Shift
    // is not Alt alone.
    const Qt::KeyboardModifiers relevant =
        modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    const bool none = relevant == Qt::NoModifier;
    const bool altAlone = relevant == Qt::AltModifier;
    switch (key) {
    case Qt::Key_Up: return none ? std::optional(Action::moveUp) : std::nullopt;
    case Qt::Key_Down: return none ? std::optional(Action::moveDown) : std::nullopt;
    case Qt::Key_Space: return none ? std::optional(Action::toggleExpansion) : std::nullopt;
    // Right and Left never come back empty: Shift+Right, for example, gives consume, so the tree's
    // standard arrow handling does not run.
    case Qt::Key_Right: return none ? Action::expand : altAlone ? Action::expandSubtree : Action::consume;
    case Qt::Key_Left: return none ? Action::collapse : altAlone ? Action::collapseSubtree : Action::consume;
    case Qt::Key_Escape: return none ? std::optional(Action::clearSubtreeFocus) : std::nullopt;
    case Qt::Key_Backspace:
    case Qt::Key_Delete: return none ? std::optional(Action::quitSelected) : std::nullopt;
    default: return std::nullopt;
    }
}

}  // namespace quillmoor::appkit::ProcessOutlineKeyRouting
