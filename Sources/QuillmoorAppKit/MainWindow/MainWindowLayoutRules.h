// The main window's fixed sizes, which panes fit a width, and the two values it derives from the density
// preference.
#pragma once

#include <QList>
#include <QSize>
#include <QString>

#include "Tokens/QlmDensity.h"

namespace quillmoor::appkit::MainWindowLayoutRules {

inline constexpr QSize defaultSize{1200, 720};
inline constexpr QSize minimumSize{880, 540};
inline constexpr int treeMinimumWidth = 480;
// The dividers between the panes are a line wide; Qt keeps a few pixels around a thin divider to grab it by.
inline constexpr int dividerWidth = 1;
inline constexpr int inspectorMinimumWidth = 320;
inline constexpr int inspectorIdealWidth = 480;

// Sidebar, tree and inspector widths in the default window. Before the tree's columns (`treeWanted` wide)
// would need scrolling sideways or shorter names, the inspector gives up width down to its minimum, then the
// sidebar down to its own.
QList<int> initialSplit(int treeWanted, int handleWidth);

// The panes besides the tree, which is always shown.
struct SidePanes {
    bool sidebar = false;
    bool inspector = false;
    bool operator==(const SidePanes &) const = default;
};
enum class SidePane { sidebar, inspector };
// The least widths of the three panes. The window passes those its panes have, which can exceed the fixed ones
// when what a pane shows needs more in the font in use.
struct PaneMinimums {
    int sidebar = 0;
    int tree = 0;
    int inspector = 0;
};
PaneMinimums fixedMinimums();
// The width the panes need side by side at their minimums, dividers included.
int neededWidth(SidePanes panes, int handleWidth, const PaneMinimums &minimums = fixedMinimums());

// On a screen too narrow for a side pane beside the tree at their minimums, the tree gives up width to the pane
// the user asked for, down to this.
inline constexpr int treeNarrowestWidth = 160;

// The side panes shown and the least width the tree keeps beside them.
struct PaneArrangement {
    SidePanes shown;
    int treeMinimum = 0;
    bool operator==(const PaneArrangement &) const = default;
};
// How far the tree narrows for the pane kept: down to `treeNarrowestWidth`, or, for a pane the user has switched
// on, as far as it takes, so that the switch shows what it names on any screen that can hold that pane.
enum class TreeYield { downToNarrowest, whole };
// Of the panes asked for, those that fit `width` beside the tree, so that no pane is ever drawn over another.
// Where both do not fit, `kept` stays and the other gives way; where the one left does not fit beside the
// tree at their minimums, the tree takes what is left, down to its narrowest (or to nothing, as `yield` says,
// for the pane kept); where not even that holds, the other pane is tried down to the narrowest tree, and last
// the tree is alone.
PaneArrangement arrangePanes(int width, SidePanes asked, SidePane kept, int handleWidth,
                             const PaneMinimums &minimums = fixedMinimums(),
                             TreeYield yield = TreeYield::downToNarrowest);

// "compact" and "roomy" as stored; every other text reads as comfortable.
design::QlmDensity preferredDensity(const QString &raw);
// What density-aware views below the window see: roomy from extra-extra-large text up.
design::QlmDensity environmentDensity(const QString &raw, design::ContentSizeCategory sizeCategory);
// The tree's row height follows the preference alone, never the text size.
int treeRowHeight(const QString &raw);

}  // namespace quillmoor::appkit::MainWindowLayoutRules
