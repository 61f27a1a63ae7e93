// Random poll sequences through the store (spawns, exits, reparenting, reordering metrics, expansion,
// search, sort, focus, freeze, selection, browsing), now and then with the pointer resting over the tree:
// after every step an outline that loads children only while expanded, patched by the tree diff, must show
// exactly the current display tree's expanded rows (or, while a change is held for the pointer, the tree it
// showed), and every full reload must have a reason the step allows.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>

#include "../support/PollFixtures.h"
#include "../support/ProcessFixtures.h"
#include "../support/SimulatedOutline.h"
#include "PropertySeeds.h"
#include "Diff/TreeDiffEngine.h"
#include "Store/ProcessStore.h"

using namespace quillmoor::core;
using namespace quillmoor::core::testing;

namespace {

using Reason = TreePatchFallbackReason;

// Seeds that once failed; they run first, before the random ones.
const std::vector<uint32_t> kRegressionSeeds{};

// Up to 60,000 steps in all: 2000 sequences of 30, each ending early at its first failure.
constexpr uint32_t kSequences = 2000;
constexpr int kStepsPerSequence = 30;

// The machine the polls observe: processes come and go, change parents and figures.
class SimulatedMachine {
public:
    // Init goes in first and stays at index 0, which exitOne relies on. Then come 3 to 42 spawn
    // attempts; an attempt that draws a pid in use adds nothing, so there may be fewer processes.
    // Their spawns are cleared because they were running before anyone polled.
    explicit SimulatedMachine(std::mt19937 &random) : random_(random) {
        rows_.push_back(row(1, 0, "init", 1, 1 << 20, 1));
        const int count = 3 + static_cast<int>(random_() % 40);
        for (int i = 0; i < count; ++i) spawn();
        pending_.clear();
    }

    // Zero to three changes happen between two polls, and metric changes have two chances in five
    // against one for each other kind. Several changes can touch the same process, so a poll may
    // report a spawn and an end for one pid.
    ProcessSnapshot nextPoll() {
        const int changes = static_cast<int>(random_() % 4);
        for (int i = 0; i < changes; ++i) {
            switch (random_() % 5) {
            case 0: spawn(); break;
            case 1: exitOne(); break;
            case 2: reparentOne(); break;
            default: shakeMetrics(); break;
            }
        }
        if (random_() % 10 == 0) {
            for (int i = 0; i < 15; ++i) spawn();  // a burst beyond the patch limits
        }
        // The rows are copied and the mutations moved out. A moved-from vector has no guaranteed
        // content, so it is cleared before the next round adds to it.
        ProcessSnapshot snapshot = poll(++version_, rows_, std::move(pending_));
        pending_.clear();
        return snapshot;
    }

    const std::vector<ProcessSummary> &rows() const { return rows_; }

private:
    // There is always a row to pick, since init is never removed. The reference is good only until
    // rows are added or erased.
    ProcessSummary &pick() { return rows_[random_() % rows_.size()]; }

    void spawn() {
        // Pids are drawn from a small pool, so an ended pid is soon reused by a process with a new start time.
        const int32_t pid = 2 + static_cast<int32_t>(random_() % 80);
        if (std::any_of(rows_.begin(), rows_.end(), [pid](const ProcessSummary &r) { return r.identity.pid == pid; })) {
            return;
        }
        // Half of them under init, so some sibling groups grow large enough to reorder many rows at once.
        const int32_t parent = random_() % 2 == 0 ? 1 : pick().identity.pid;
        // Names run from proc0 to proc6, so the search for "proc3" matches some of the processes
        // and "proc" all of them but init.
        const std::string name = "proc" + std::to_string(pid % 7);
        // The clock rises with each spawn and never goes back, which gives a reused pid a new
        // identity. Init has start time 1, so spawned processes start at 2.
        rows_.push_back(row(pid, parent, name.c_str(), static_cast<double>(random_() % 100), random_() % 4096,
                            ++clock_));
        pending_.push_back(spawned(pid, parent));
    }

    void exitOne() {
        // With init alone there is nothing to end, and the modulo below would divide by zero.
        if (rows_.size() < 2) return;
        // Starting at 1 skips init, so the tree keeps its root.
        const size_t index = 1 + random_() % (rows_.size() - 1);
        // The pid is copied before the erase, which would leave a reference to the row pointing at
        // another one.
        const int32_t pid = rows_[index].identity.pid;
        rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(index));
        pending_.push_back(terminated(pid));
        for (auto &r : rows_) {
            // Only direct children change parents; deeper descendants stay attached to them.
            if (r.ppid == pid) {
                r.ppid = 1;  // orphans go to init
                pending_.push_back(mutation(ProcessMutationKind::reparented, r.identity.pid, 1));
            }
        }
    }

    void reparentOne() {
        ProcessSummary &child = pick();
        // Init stays a root. If it could be given a parent, the whole tree might hang in a loop.
        if (child.identity.pid == 1) return;
        child.ppid = pick().identity.pid;  // loops are the tree builder's to cut
        pending_.push_back(mutation(ProcessMutationKind::reparented, child.identity.pid, child.ppid));
    }

    void shakeMetrics() {
        for (auto &r : rows_) {
            // Each row changes with a chance of one in three, so siblings trade places while
            // others stand still.
            if (random_() % 3 != 0) continue;
            r.cpuPercent = static_cast<double>(random_() % 100);
            r.treeCPUPercent = r.cpuPercent;
            pending_.push_back(metric(r.identity.pid, r.cpuPercent, r.rssBytes));
        }
    }

    // The same generator that picks the steps, so one seed fixes the machine and the actions
    // together and a failure can be repeated.
    std::mt19937 &random_;
    std::vector<ProcessSummary> rows_;
    std::vector<ProcessMutation> pending_;
    uint64_t version_ = 0;
    uint64_t clock_ = 1;
};

enum class StepKind { poll, expansion, search, sort, focus, freeze, select, browse };

// The reasons for which a step may reload the whole outline. A poll may do so when it changes too
// much, or when the focused process ended and the focus moved. Expansion has no reason at all, and
// a sort change is reported under the search reason. Staying frozen is not listed here because
// followStore checks it for every kind.
std::set<Reason> allowedReasons(StepKind kind) {
    switch (kind) {
    case StepKind::poll: return {Reason::tooManyOperations, Reason::subtreeFocusChanged};
    case StepKind::expansion: return {};
    case StepKind::search:
    case StepKind::sort: return {Reason::searchChanged};
    case StepKind::focus: return {Reason::subtreeFocusChanged};
    case StepKind::freeze:
    case StepKind::select: return {Reason::freezeTransition};
    case StepKind::browse: return {Reason::browsingModeChanged, Reason::tooManyOperations};
    }
    return {};
}

const char *nameOf(StepKind kind) {
    switch (kind) {
    case StepKind::poll: return "poll";
    case StepKind::expansion: return "expansion";
    case StepKind::search: return "search";
    case StepKind::sort: return "sort";
    case StepKind::focus: return "focus";
    case StepKind::freeze: return "freeze";
    case StepKind::select: return "select";
    case StepKind::browse: return "browse";
    }
    return "?";
}

class Sequence {
public:
    // The machine draws from the generator while it is being built, so random_ has to be declared
    // before machine_.
    explicit Sequence(uint32_t seed) : random_(seed), machine_(random_) {}

    // Gives the first failure with its step number and kind, or nothing. The outline starts with a
    // full reload, and the diff left over from that first poll is thrown away so that step 0 sees
    // only its own.
    std::optional<std::string> run() {
        store_.setFreezeOnSelection(random_() % 2 == 0);
        store_.applySnapshot(machine_.nextPoll());
        outline_.reload(*store_.currentDisplayTreeSnapshot(), store_.expandedIdentities());
        // A copy, since the store replaces its current tree and the old one is needed to diff
        // against.
        shown_ = *store_.currentDisplayTreeSnapshot();
        outlineExpanded_ = store_.expandedIdentities();
        (void)store_.consumeTreeDiff();
        for (int step = 0; step < kStepsPerSequence; ++step) {
            const StepKind kind = act();
            if (auto failure = followStore(kind)) {
                return "step " + std::to_string(step) + " (" + nameOf(kind) + "): " + *failure;
            }
        }
        return std::nullopt;
    }

private:
    ProcessIdentity anyRow() {
        const auto &rows = store_.processesByIdentity();
        // Nothing may be shown, for instance after browsing an empty capture; init's identity then
        // stands in, and the store has to cope with a target it lacks.
        if (rows.empty()) return {1, 1};
        auto it = rows.begin();
        std::advance(it, static_cast<std::ptrdiff_t>(random_() % rows.size()));
        return it->first;
    }

    StepKind act() {
        // Out of 20: polls take 8, browsing 4, expansion and focus 2 each, and search, sort,
        // freeze and selection 1 each.
        const uint32_t dice = random_() % 20;
        if (dice < 8) {
            store_.applySnapshot(machine_.nextPoll());
            return StepKind::poll;
        }
        switch (dice) {
        case 8:
        case 9: {
            const ProcessIdentity target = anyRow();
            switch (random_() % 3) {
            case 0: store_.expandSubtree(target); break;
            case 1: store_.collapseSubtree(target); break;
            default: {
                IdentitySet expanded = store_.expandedIdentities();
                // Erase returns 0 when the row was not expanded, so this toggles one row and
                // leaves the rest.
                if (!expanded.erase(target)) expanded.insert(target);
                store_.setExpandedIdentities(expanded);
            }
            }
            return StepKind::expansion;
        }
        case 10: {
            // Besides matching text there are a blank query, a bare digit and one that matches
            // none of the names made here.
            static const char *const queries[] = {"", "proc3", "proc", "  ", "1", "zzz"};
            store_.setSearchQuery(QString::fromLatin1(queries[random_() % 6]));
            return StepKind::search;
        }
        case 11:
            store_.applyColumnSort(kAllTreeSortModes[random_() % kAllTreeSortModes.size()]);
            return StepKind::sort;
        case 12:
        case 13:
            switch (random_() % 3) {
            case 0: store_.enterSubtreeFocus(anyRow()); break;
            case 1: store_.popSubtreeFocus(); break;
            default: store_.clearSubtreeFocus(); break;
            }
            return StepKind::focus;
        case 14:
            store_.toggleFreeze();
            return StepKind::freeze;
        case 15:
            // One time in four the selection is cleared. In the sequences that freeze on selection
            // this can change the freeze as well, which is why selecting allows the same reload
            // reason as freezing.
            store_.select(random_() % 4 == 0 ? std::nullopt : std::optional(anyRow()));
            return StepKind::select;
        default:
            // Half the time a browsing store goes back to live. Otherwise it takes a new capture
            // and enters that, so one saved tree can also replace another.
            if (store_.isBrowsingSavedSnapshot() && random_() % 2 == 0) {
                store_.exitBrowsingSavedSnapshot();
            } else {
                SavedTreeSnapshot saved = savedSnapshot(store_.processSummariesForCapture());
                store_.enterBrowsingSavedSnapshot(saved, random_() % 2 == 0);
            }
            return StepKind::browse;
        }
    }

    // The outline's side: take the store's current tree, diff it against what is shown, apply, compare.
    std::optional<std::string> followStore(StepKind kind) {
        // The published diff is taken on every step, even if it is not compared, so it cannot be
        // mistaken for the next step's.
        const auto consumed = store_.consumeTreeDiff();
        const DisplayTreeSnapshot &current = *store_.currentDisplayTreeSnapshot();
        if (current.revision != shown_.revision) {
            // Now and then the pointer rests over a shown row (or over no row) while the tree changes.
            TreePatchInteractionContext interaction;
            if (random_() % 3 == 0 && !shown_.visiblePreorder.empty()) {
                interaction.pointerOverTree = true;
                // The draw has one more outcome than there are rows; the extra one leaves the
                // pointer over the tree but on no row.
                const size_t pick = random_() % (shown_.visiblePreorder.size() + 1);
                if (pick < shown_.visiblePreorder.size()) interaction.hoveredIdentity = shown_.visiblePreorder[pick];
            }
            // The expansion passed in is the one the outline has applied, not the store's newest,
            // because it decides which children are loaded and can be patched.
            const TreeDiff diff = TreeDiffEngine::diff(&shown_, current, outlineExpanded_, interaction);
            if (!diff.requiresFullReload() && diff.summary.fallbackReason) {
                // Held for the pointer: only metrics, and the outline keeps showing the tree it had.
                if (diff.summary.fallbackReason != Reason::interactionDeferred || !interaction.pointerOverTree) {
                    return std::string("unexpected hold ") + rawValue(*diff.summary.fallbackReason);
                }
                // A held diff may refresh figures and nothing else: one metrics operation, with no
                // insert, remove or move.
                if (diff.operations.size() != 1 ||
                    !std::holds_alternative<TreePatch::UpdateVisibleMetrics>(diff.operations.front()) ||
                    diff.summary.insertCount != 0 || diff.summary.removeCount != 0 || diff.summary.moveCount != 0) {
                    return "a held diff carries structural work";
                }
                if (outline_.rows() != SimulatedOutline::expectedRows(shown_, outlineExpanded_)) {
                    return "rows differ while held";
                }
                ++heldPasses_;
                // Expansion still follows the store, but against the old tree. As shown_ is not
                // replaced, the next diff starts from the tree the outline really has and covers
                // the held change too.
                outlineExpanded_ = store_.expandedIdentities();
                outline_.syncExpansion(shown_, outlineExpanded_);
                return std::nullopt;
            }
            if (diff.requiresFullReload()) {
                const Reason reason = *diff.summary.fallbackReason;
                // A reload because of the freeze is accepted only between two frozen trees;
                // entering or leaving the freeze has its own reason.
                const bool frozenStill = reason == Reason::frozen && shown_.context.isFrozen && current.context.isFrozen;
                if (!frozenStill && !allowedReasons(kind).contains(reason)) {
                    return std::string("fallback ") + rawValue(reason) + " is not allowed";
                }
            }
            // The two diffs are comparable only when made from the same inputs: no pointer, no
            // freeze, the same expansion and the same starting revision. After a held step the
            // outline is behind the store, so the revisions differ and the comparison is skipped.
            if (consumed && !interaction.pointerOverTree && !current.context.isFrozen &&
                store_.expandedIdentities() == outlineExpanded_ &&
                consumed->from && consumed->from->revision == shown_.revision && !(consumed->diff == diff)) {
                return "the published diff differs from the outline's own";
            }
            if (auto error = outline_.apply(diff, current, outlineExpanded_)) return *error;
            if (outline_.rows() != SimulatedOutline::expectedRows(current, outlineExpanded_)) {
                return "rows differ after the patch";
            }
            shown_ = current;
        } else if (consumed) {
            return "a diff was published without a new tree";
        }
        // The patch was made with the old expansion; the new one is applied only now, on the new
        // tree, and the rows are compared a second time.
        outlineExpanded_ = store_.expandedIdentities();
        outline_.syncExpansion(shown_, outlineExpanded_);
        if (outline_.rows() != SimulatedOutline::expectedRows(shown_, outlineExpanded_)) {
            return "rows differ after expansion";
        }
        return std::nullopt;
    }

public:
    int heldPasses_ = 0;

private:
    std::mt19937 random_;
    SimulatedMachine machine_;
    ProcessStore store_;
    SimulatedOutline outline_;
    DisplayTreeSnapshot shown_;
    IdentitySet outlineExpanded_;
};

TEST(ProcessStoreOutlinePropertyTest, EveryStepLeavesTheOutlineEqualToTheDisplayTree) {
    int heldPasses = 0;
    for (uint32_t seed : quillmoor::testing::propertySeeds(kRegressionSeeds, 1, kSequences)) {
        Sequence sequence(seed);
        if (auto failure = sequence.run()) {
            ADD_FAILURE() << "seed " << seed << ": " << *failure << " (add it to kRegressionSeeds)";
        }
        // Added up for failed sequences too, since it only shows that the hold was exercised at
        // all.
        heldPasses += sequence.heldPasses_;
    }
    // Without a single held step the checks for that branch would pass without ever having run.
    EXPECT_GT(heldPasses, 0) << "the pointer never held a change back";
}

}  // namespace
