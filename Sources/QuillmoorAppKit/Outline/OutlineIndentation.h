// How far the outline sets each row in. Every level sets its rows a step further in, but only while the name
// column keeps room after the indentation for a usual name: a deeper row stays at the last step that leaves that
// room (or, in a narrow column, at the steps its mark needs) and has its true level written in its indentation,
// in front of its disclosure triangle. However deep a tree, the name column then needs no more than a few steps
// beyond the start of a name.
#pragma once

namespace quillmoor::appkit {

struct OutlineIndentation {
    int step = 0;         // one level's indentation
    int columnWidth = 0;  // the name column's width
    int nameStart = 0;    // a name cell (after the indentation) narrower than this loses the start of its name
    int usualName = 0;    // a name cell that shows a usual name whole

    // Space on either side of a level mark within the indentation.
    static constexpr int markPadding = 2;

    struct Row {
        int steps = 0;        // the row's indentation in steps; the last one holds its disclosure triangle
        bool marked = false;  // set in less than its depth: its level is written in the indentation

        bool operator==(const Row &) const = default;
    };

    // The steps that leave a usual name in the column: one at least (a root's triangle).
    int fittingSteps() const;
    // Steps that hold a mark `markWidth` wide with its padding, and the triangle's step after it when the row
    // has a triangle (a row without children leaves that step to its mark).
    int markSteps(int markWidth, bool disclosure) const;
    // A row `depth` steps deep (a root: 1) whose level mark would take `markSteps` steps: set in fully while
    // that fits, or where its mark would take no fewer steps than its depth.
    Row row(int depth, int markSteps) const;
    // The narrowest name column in which a row `depth` steps deep, whose mark takes `markSteps` steps, and every
    // shallower row whose mark takes no more show the start of their names.
    int leastColumnWidth(int depth, int markSteps) const;
};

}  // namespace quillmoor::appkit
