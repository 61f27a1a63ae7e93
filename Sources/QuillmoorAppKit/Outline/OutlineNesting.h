// The display tree as the outline nests it. Qt's tree view lays out each open level by recursion on the GUI
// thread's stack, so a tree opened thousands of levels deep (a chain of processes, or a document's) would end
// the program. The outline nests rows to a fixed depth: a row deeper than that is listed, in tree order, under
// its ancestor on the last nested level, and shows its true level there.
#pragma once

#include <QFont>
#include <QString>

#include <memory>
#include <optional>
#include <unordered_map>

#include "Tree/DisplayTreeSnapshot.h"

namespace quillmoor::appkit {

struct OutlineNesting {
    // How many levels the outline nests, the roots being level 1: far beyond any real process tree, and far
    // below what the view's recursion can take (the view bounds the indentation itself).
    static constexpr int kNestedLevels = 100;

    using Levels = std::unordered_map<core::ProcessIdentity, int>;

    // The tree as the outline shows it: the display tree itself while every row lies within the nested levels.
    core::SharedDisplayTreeSnapshot tree;
    // The true level of each row listed under an ancestor in place of its parent; none for the display tree
    // itself.
    std::shared_ptr<const Levels> deepLevels;

    static OutlineNesting of(const core::SharedDisplayTreeSnapshot &display, int nestedLevels = kNestedLevels);
    // Whether a row of `tree` lies deeper than `nestedLevels`; stops at the first one.
    static bool nestsDeeperThan(const core::DisplayTreeSnapshot &tree, int nestedLevels);
    std::optional<int> deepLevel(const core::ProcessIdentity &identity) const;
    // The mark of such a row ("Level 30,001"), in the user's language and number format.
    static QString levelText(int level);
    // The mark's type beside names set in `base`: smaller than a name, as a row's subprocess count is.
    static QFont levelFont(const QFont &base);
};

}  // namespace quillmoor::appkit
