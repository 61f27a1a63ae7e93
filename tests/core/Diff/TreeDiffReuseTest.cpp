// A diff planned once (by the store) stands in for the outline's own only when the engine would answer the same:
// same two trees, neither pointer nor scrolling in play, and every row it consulted open or closed alike.
#include <gtest/gtest.h>

#include "DisplayTreeFixtures.h"
#include "Diff/TreeDiffEngine.h"
#include "Instrumentation/PollWorkCounters.h"

using namespace quillmoor::core;
using namespace quillmoor::core::testing;

namespace {

// The start time is the same for all rows here, so the pid alone tells them apart.
ProcessIdentity id(int32_t pid) { return {pid, 1000}; }

TEST(TreeDiffReuseTest, ThePlannedDiffStandsInOnlyWhereTheEngineWouldAnswerTheSame) {
    // Root 1 with 2 and 3; 3's children change; 2's children stay. 4 is never consulted.
    const auto before = forest({{id(1), std::nullopt}, {id(2), id(1)}, {id(3), id(1)}, {id(30), id(3)}, {id(31), id(3)}}, 1);
    const auto after = forest({{id(1), std::nullopt}, {id(2), id(1)}, {id(3), id(1)}, {id(31), id(3)}, {id(32), id(3)}}, 2);
    // Equal rows under another revision: the target must be told apart by its revision even when
    // its rows match.
    const auto otherRevision = [&] {
        auto tree = after;
        tree.revision = 9;
        return tree;
    }();
    const IdentitySet planOpen{id(1), id(3)};
    const TreePatchInteractionContext quiet{};
    struct Case {
        const char *name;
        IdentitySet open;
        TreePatchInteractionContext interaction;
        const DisplayTreeSnapshot *previous;
        const DisplayTreeSnapshot *next;
        bool withBasis;
        bool reused;
    };
    // The first case is the baseline, and each later one changes a single input of it. Row 4 is in
    // neither tree, so opening it cannot matter; closing row 3 does, as its children are what
    // changed.
    const Case cases[] = {
        {"same trees, same rows open", planOpen, quiet, &before, &after, true, true},
        {"a row it did not consult differs", {id(1), id(3), id(4)}, quiet, &before, &after, true, true},
        {"a consulted row is closed now", {id(1)}, quiet, &before, &after, true, false},
        {"the pointer is over the tree", planOpen, {false, true, id(31)}, &before, &after, true, false},
        {"live scrolling", planOpen, {true, false, std::nullopt}, &before, &after, true, false},
        {"another target tree", planOpen, quiet, &before, &otherRevision, true, false},
        {"another starting tree", planOpen, quiet, &after, &after, true, false},
        {"no starting tree now", planOpen, quiet, nullptr, &after, true, false},
        {"a diff not planned by the engine", planOpen, quiet, &before, &after, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TreeDiff planned = TreeDiffEngine::diff(&before, after, planOpen, quiet);
        ASSERT_FALSE(planned.summary.isMetricOnly);
        // Trees, open rows and interaction still match the baseline here, so the missing basis
        // alone has to prevent reuse.
        if (!c.withBasis) planned.basis.reset();
        // Computed before the counter is first read, so that this work stays out of the count.
        const TreeDiff expected = TreeDiffEngine::diff(c.previous, *c.next, c.open, c.interaction);

        const auto start = PollWorkCounters::snapshot();
        const TreeDiff answer = TreeDiffEngine::diffReusing(planned, c.previous, *c.next, c.open, c.interaction);
        // Work done by this one call: 0 when the planned diff was handed back, 1 when the engine
        // had to diff again.
        const uint64_t diffed = (PollWorkCounters::snapshot() - start)[PollWorkCounters::Work::treeDiff];
        // Reuse may save work but must not change the answer, so this holds for reused and fresh
        // diffs alike.
        EXPECT_EQ(answer, expected);
        EXPECT_EQ(diffed, c.reused ? 0u : 1u);
    }
}

}  // namespace
