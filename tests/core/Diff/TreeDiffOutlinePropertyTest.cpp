// Random tree edits: every diff, applied to an outline that loads children only while expanded, must
// leave exactly the next tree's expanded rows on screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "../support/ProcessFixtures.h"
#include "DisplayTreeFixtures.h"
#include "PropertySeeds.h"
#include "../support/SimulatedOutline.h"
#include "Diff/TreeDiffEngine.h"

using namespace quillmoor::core;
using namespace quillmoor::core::testing;

namespace {

// Seeds that once failed; they run first, before the random ones.
const std::vector<uint32_t> kRegressionSeeds{};

// Keeps a flat row list in which a row names its parent by identity. Three rules hold between
// edits: the list is never empty, a named parent is in the list, and parent links form no cycle.
// spawn, exitRow and reparent each guard one or more of them.
class RandomForest {
public:
    // Starts with 3 to 27 rows. The generator is held by reference and shared with runSequence, so
    // draws made here shift the later ones, and it must outlive the forest.
    explicit RandomForest(std::mt19937 &random) : random_(random) {
        const int count = 3 + static_cast<int>(random_() % 25);
        for (int i = 0; i < count; ++i) spawn();
    }

    DisplayTreeSnapshot snapshot(uint64_t version) const { return forest(rows_, version); }
    const std::vector<ForestRow> &rows() const { return rows_; }

    // Makes one edit for five of the six draws, else a burst of twelve. An edit may change
    // nothing, for example when a sibling swap finds no later sibling, so a diff between equal
    // rows can also occur.
    void step() {
        switch (random_() % 6) {
        case 0: spawn(); break;
        case 1: exitRow(); break;
        case 2: reparent(); break;
        case 3: shuffleGroup(); break;
        case 4: swapSiblings(); break;
        default:
            // A burst that can exceed the patch limits.
            for (int i = 0; i < 12; ++i) (random_() % 2 == 0) ? spawn() : swapSiblings();
            break;
        }
    }

private:
    // Needs a non-empty list, since a remainder by zero is undefined. Returns a copy, which stays
    // valid when rows_ is later inserted into or erased from.
    ProcessIdentity pick() { return rows_[random_() % rows_.size()].identity; }

    // Climbs from the candidate through the parents until it meets the ancestor or passes a root.
    // A row counts as its own descendant, so reparent also refuses to put a row under itself.
    bool isDescendant(const ProcessIdentity &candidate, const ProcessIdentity &ancestor) const {
        std::optional<ProcessIdentity> walk = candidate;
        for (int guard = 0; walk && guard < 1000; ++guard) {
            if (*walk == ancestor) return true;
            auto it = std::find_if(rows_.begin(), rows_.end(), [&](const ForestRow &r) { return r.identity == *walk; });
            walk = it == rows_.end() ? std::nullopt : it->parent;
        }
        return false;
    }

    void spawn() {
        // A reused pid gets a new start time: the same pid must count as a different row.
        const int32_t pid = 2 + static_cast<int32_t>(random_() % 60);
        const ProcessIdentity identity{pid, nextStart_++};
        std::optional<ProcessIdentity> parent;
        if (!rows_.empty() && random_() % 4 != 0) parent = pick();
        // The remainder by size + 1 lets the row land after the last one too; a child may land
        // before its parent.
        const size_t at = rows_.empty() ? 0 : random_() % (rows_.size() + 1);
        rows_.insert(rows_.begin() + static_cast<std::ptrdiff_t>(at), {identity, parent});
    }

    void exitRow() {
        if (rows_.size() < 2) return;
        const ProcessIdentity ended = pick();
        std::optional<ProcessIdentity> grandparent;
        // The ended row's parent has to be read while the row is still listed. For an ended root
        // it stays empty, so the children become roots.
        for (const auto &r : rows_) {
            if (r.identity == ended) grandparent = r.parent;
        }
        // Orphans go to the ended row's parent, as the kernel hands them to a subreaper.
        for (auto &r : rows_) {
            if (r.parent == ended) r.parent = grandparent;
        }
        std::erase_if(rows_, [&](const ForestRow &r) { return r.identity == ended; });
    }

    void reparent() {
        if (rows_.size() < 2) return;
        const ProcessIdentity child = pick();
        std::optional<ProcessIdentity> parent;
        if (random_() % 3 != 0) {
            parent = pick();
            // Moving a row below its own descendant would close a loop that no root reaches.
            if (isDescendant(*parent, child)) return;
        }
        for (auto &r : rows_) {
            if (r.identity == child) r.parent = parent;
        }
    }

    // Permutes one sibling group inside the slots it already fills, so other rows keep their
    // places: members in slots 1, 4 and 6 are dealt out again over 1, 4 and 6. Picking a childless
    // row leaves nothing to shuffle.
    void shuffleGroup() {
        std::optional<ProcessIdentity> parent;
        if (random_() % 3 != 0) parent = pick();
        std::vector<size_t> positions;
        for (size_t i = 0; i < rows_.size(); ++i) {
            if (rows_[i].parent == parent) positions.push_back(i);
        }
        std::vector<ForestRow> members;
        for (size_t slot : positions) members.push_back(rows_[slot]);
        std::shuffle(members.begin(), members.end(), random_);
        for (size_t i = 0; i < positions.size(); ++i) rows_[positions[i]] = members[i];
    }

    void swapSiblings() {
        if (rows_.size() < 2) return;
        const size_t a = random_() % rows_.size();
        for (size_t b = a + 1; b < rows_.size(); ++b) {
            if (rows_[b].parent == rows_[a].parent) {
                std::swap(rows_[a], rows_[b]);
                return;
            }
        }
    }

    std::mt19937 &random_;
    std::vector<ForestRow> rows_;
    uint64_t nextStart_ = 1000;
};

void toggleSomeExpansion(std::mt19937 &random, const RandomForest &tree, IdentitySet &expanded) {
    const auto &rows = tree.rows();
    if (rows.empty()) return;
    for (int i = 0; i < 3; ++i) {
        const auto &identity = rows[random() % rows.size()].identity;
        if (!expanded.erase(identity)) expanded.insert(identity);
    }
}

// Runs one random sequence; returns a failure description, or nothing.
std::optional<std::string> runSequence(uint32_t seed) {
    std::mt19937 random(seed);
    RandomForest tree(random);
    IdentitySet expanded;
    for (const auto &r : tree.rows()) {
        if (random() % 3 != 0) expanded.insert(r.identity);
    }
    uint64_t version = 1;
    DisplayTreeSnapshot shown = tree.snapshot(version);
    SimulatedOutline outline;
    outline.reload(shown, expanded);

    for (int stepIndex = 0; stepIndex < 25; ++stepIndex) {
        const std::string where = "step " + std::to_string(stepIndex);
        // The outline learns of toggles while it still shows the old tree, so the diff below
        // starts from the same open rows as the outline.
        if (random() % 4 == 0) {
            toggleSomeExpansion(random, tree, expanded);
            outline.syncExpansion(shown, expanded);
        }
        tree.step();
        const DisplayTreeSnapshot next = tree.snapshot(++version);
        const TreeDiff diff = TreeDiffEngine::diff(&shown, next, expanded, {});
        // A step can outgrow the patch limits, so too many operations is the one accepted reason
        // for a reload.
        if (diff.requiresFullReload() && diff.summary.fallbackReason != TreePatchFallbackReason::tooManyOperations) {
            return where + ": unexpected fallback reason";
        }
        if (!diff.requiresFullReload()) {
            const auto *update = std::get_if<TreePatch::UpdateVisibleMetrics>(&diff.operations.back());
            if (!update || update->identities != next.visiblePreorder) return where + ": metrics update is not last";
        }
        if (auto error = outline.apply(diff, next, expanded)) return where + ": " + *error;
        if (outline.rows() != SimulatedOutline::expectedRows(next, expanded)) return where + ": rows differ";
        // The next diff starts from the tree the outline was just brought to, so one outline lives
        // through 25 diffs in a row.
        shown = next;
    }
    return std::nullopt;
}

TEST(TreeDiffOutlinePropertyTest, RandomEditsKeepTheOutlineEqualToTheNextTree) {
    for (uint32_t seed : quillmoor::testing::propertySeeds(kRegressionSeeds, 1000, 3000)) {
        if (auto failure = runSequence(seed)) {
            ADD_FAILURE() << "seed " << seed << ": " << *failure << " (add it to kRegressionSeeds)";
        }
    }
}

}  // namespace
