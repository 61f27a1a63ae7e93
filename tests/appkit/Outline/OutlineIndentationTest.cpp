// How far rows are set in: fully while the name column leaves a name's start after the indentation, bounded
// with a level mark beyond that, and the narrowest name column that holds every row's name start.
#include <gtest/gtest.h>

#include <utility>

#include "Outline/OutlineIndentation.h"

namespace quillmoor::appkit {
namespace {

using Row = OutlineIndentation::Row;

TEST(OutlineIndentation, RowsAreSetInFullyWhileTheirNamesStartFitsAndBoundedWithAMarkBeyond) {
    struct Case {
        const char *name;
        int columnWidth;
        int depth;
        int markWidth;
        bool disclosure;
        Row expected;
        int usualName = 0;
    };
    // Steps of 16 pixels; a name's start needs 140. A 40-pixel mark takes three steps, and a fourth for the
    // triangle of a row with children.
    const Case cases[] = {
        {"a root", 300, 1, 40, true, {1, false}},
        {"the deepest row that fits", 300, 10, 40, true, {10, false}},
        {"one level deeper stays at the last step that fits", 300, 11, 40, true, {10, true}},
        {"two thousand levels down", 300, 2000, 40, false, {10, true}},
        {"a mark wider than the steps that fit", 180, 5, 40, true, {4, true}},
        {"without a triangle the mark takes its step", 180, 5, 40, false, {3, true}},
        {"set in fully where the mark would take more room", 180, 3, 40, true, {3, false}},
        {"a wider mark", 180, 150, 70, true, {6, true}},
        {"a column narrower than a name's start still shows the root's triangle", 100, 1, 40, true, {1, false}},
        {"and bounds every deeper row at its mark", 100, 40, 40, true, {4, true}},
        {"rows stop where a usual name would no longer read whole", 300, 8, 40, true, {7, true}, 180},
        {"and above that are set in fully", 300, 7, 40, true, {7, false}, 180},
        {"a narrow column still holds a name's start beside the mark", 200, 9, 40, true, {4, true}, 180},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const OutlineIndentation indentation{16, c.columnWidth, 140, c.usualName};
        EXPECT_EQ(indentation.row(c.depth, indentation.markSteps(c.markWidth, c.disclosure)), c.expected);
    }
}

// At the least width for the deepest row, every row up to that depth, with a mark no wider, with or without a
// triangle, keeps a name's start after its indentation, and its mark fits in the steps it is not set in; one
// pixel less and the deepest does not. The least width stops growing with the depth once the mark is cheaper
// than the indentation.
TEST(OutlineIndentation, TheLeastColumnWidthHoldsEveryRowsNameStartAndStopsGrowingWithTheDepth) {
    const int nameStart = 140;
    const int padding = OutlineIndentation::markPadding;
    for (const auto &[markWidth, usualName] : {std::pair(30, 0), std::pair(44, 0), std::pair(62, 0), std::pair(95, 0),
                                               std::pair(44, 190), std::pair(62, 230)}) {
        const OutlineIndentation measure{16, 0, nameStart, usualName};
        const int widest = measure.markSteps(markWidth, true);
        for (int deepest = 1; deepest <= 2100; deepest += deepest < 60 ? 1 : 97) {
            SCOPED_TRACE(::testing::Message() << "mark " << markWidth << ", deepest " << deepest);
            const int least = measure.leastColumnWidth(deepest, widest);
            const OutlineIndentation atLeast{16, least, nameStart, usualName};
            for (int depth = 1; depth <= deepest; ++depth) {
                for (const int mark : {markWidth, markWidth / 2}) {
                    for (const bool disclosure : {true, false}) {
                        const Row row = atLeast.row(depth, atLeast.markSteps(mark, disclosure));
                        ASSERT_LE(row.steps * 16 + nameStart, least) << "depth " << depth << ", mark " << mark;
                        ASSERT_EQ(row.marked, row.steps < depth);
                        if (row.marked) {
                            ASSERT_GE((row.steps - (disclosure ? 1 : 0)) * 16, mark + 2 * padding);
                        }
                    }
                }
            }
            const OutlineIndentation narrower{16, least - 1, nameStart, usualName};
            EXPECT_GT(narrower.row(deepest, widest).steps * 16 + nameStart, least - 1);
        }
        EXPECT_EQ(measure.leastColumnWidth(2000, widest), measure.leastColumnWidth(100, widest));
        EXPECT_LT(measure.leastColumnWidth(2000, widest), nameStart + 10 * 16);
    }
}

}  // namespace
}  // namespace quillmoor::appkit
