// Random polls and user steps through the real store, model and an offscreen tree view: after every update
// pass the view shows exactly the display tree's expanded rows (or, while a change is held for the pointer and
// until the pass after the pointer left, the tree it last applied, ended rows included), the model tester
// reports nothing, and the selection stays with its process. A search result shows every match (its
// ancestors open), and Expand Subtree in it opens what it shows and leaves the stored expansion as it was; a
// collapsed row is expandable exactly when the current snapshot lists a child for it, and the view is told
// when that changes. With 1 % churn per poll, patches rather than reloads carry the structural passes.
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QWidget>

#include <random>
#include <utility>

#include "../support/OutlineMachine.h"
#include "../support/OutlineTestSession.h"
#include "PropertySeeds.h"
#include "Instrumentation/PollPipelineCounters.h"
#include "Outline/ProcessOutlineHost.h"
#include "Outline/Cells/ProcessTreeRoles.h"
#include "Tree/SearchFilter.h"

using namespace quillmoor;
using namespace quillmoor::appkit;
using namespace quillmoor::appkit::testing;
using core::ProcessIdentity;

namespace {

// Seeds that once failed; they run first.
const std::vector<uint32_t> kRegressionSeeds{14, 938, 1069, 1371, 3280, 9928};

constexpr uint32_t kSequences = 100;
constexpr int kStepsPerSequence = 30;

QStringList &qtMessages() {
    static QStringList messages;
    return messages;
}

void recordMessage(QtMsgType type, const QMessageLogContext &, const QString &message) {
    if (type != QtDebugMsg && type != QtInfoMsg) qtMessages().append(message);
}

class Sequence {
public:
    explicit Sequence(uint32_t seed) : machine_(seed, 30 + static_cast<int>(seed % 50)), random_(seed * 7919u) {
        window_.resize(900, 420);
        host_ = new ProcessOutlineHost(store_, session_, helper_, &window_);
        QObject::connect(host_, &ProcessOutlineHost::userSelected, &session_, &OutlineTestSession::selectProcess);
        host_->view()->setGeometry(0, 0, 900, 420);
        host_->setPointerLocator([this]() -> std::optional<QPoint> { return pointer_; });
        tester_ = std::make_unique<QAbstractItemModelTester>(host_->model(),
                                                             QAbstractItemModelTester::FailureReportingMode::Warning);
        // Which rows the view has been told about since the last check: a one-row change of the first column
        // or a row coming (back) into the model makes a tree view ask whether the row has children.
        QAbstractItemModel *model = host_->model();
        const auto told = [this, model](const QModelIndex &parent, int first, int last) {
            for (int row = first; row <= last; ++row) {
                toldRows_.insert(model->index(row, 0, parent).data(IdentityRole).value<ProcessIdentity>());
            }
        };
        QObject::connect(model, &QAbstractItemModel::dataChanged, &toldListener_,
                         [told](const QModelIndex &topLeft, const QModelIndex &bottomRight) {
                             if (topLeft.column() == 0 && topLeft.row() == bottomRight.row()) {
                                 told(topLeft.parent(), topLeft.row(), topLeft.row());
                             }
                         });
        QObject::connect(model, &QAbstractItemModel::rowsInserted, &toldListener_, told);
        QObject::connect(model, &QAbstractItemModel::rowsMoved, &toldListener_,
                         [told](const QModelIndex &, int first, int last, const QModelIndex &destination, int row) {
                             told(destination, row, row + last - first);
                         });
        QObject::connect(model, &QAbstractItemModel::modelReset, &toldListener_, [this] { toldEverything_ = true; });
        window_.show();
    }

    std::optional<std::string> run() {
        store_.setFreezeOnSelection(random_() % 4 == 0);
        store_.applySnapshot(machine_.nextPoll(0));
        settle();
        for (int step = 0; step < kStepsPerSequence; ++step) {
            const std::string what = act();
            settle();
            if (auto failure = check()) return "step " + std::to_string(step) + " (" + what + "): " + *failure;
        }
        return std::nullopt;
    }

private:
    void settle() { appkit::testing::settle(*host_); }

    std::optional<ProcessIdentity> anyShownRow() {
        const auto rows = shownRows(*host_->view(), IdentityRole);
        if (rows.empty()) return std::nullopt;
        return rows[random_() % rows.size()];
    }

    ProcessIdentity anyProcess() {
        const auto &rows = machine_.rows();
        return rows[random_() % rows.size()].identity;
    }

    std::string act() {
        const uint32_t dice = random_() % 24;
        if (dice < 10) {
            if (random_() % 6 == 0) machine_.reparentOne();
            store_.applySnapshot(machine_.nextPoll(static_cast<double>(random_() % 4) / 100.0));
            return "poll";
        }
        switch (dice) {
        case 10:
        case 11: {
            const auto row = anyShownRow();
            if (!row) return "expand (no rows)";
            const QModelIndex index = host_->model()->indexOf(*row);
            const bool open = !host_->view()->isExpanded(index);
            // In a search result the user's opening and closing last as long as that search.
            const auto &applied = host_->model()->appliedSnapshot();
            if (applied && isSearch(*applied)) {
                if (applied->context.searchQuery != closedInSearchQuery_) {
                    closedInSearch_.clear();
                    closedInSearchQuery_ = applied->context.searchQuery;
                }
                if (open) {
                    closedInSearch_.erase(*row);
                } else if (host_->model()->hasChildren(index)) {
                    closedInSearch_.insert(*row);
                }
            }
            host_->view()->setExpanded(index, open);
            return "expand or collapse in the view";
        }
        case 12: {
            const auto row = anyShownRow();
            if (!row) return "select (no rows)";
            host_->view()->selectionModel()->setCurrentIndex(
                host_->model()->indexOf(*row), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            return "select in the view";
        }
        case 13:
            session_.selectProcess(random_() % 4 == 0 ? std::nullopt : std::optional(anyProcess()));
            return "select in the store";
        case 14: {
            static const char *const queries[] = {"", "bash", "py", "zzz", "1"};
            storedBeforeSearch_ = store_.expandedIdentities();
            store_.setSearchQuery(QString::fromLatin1(queries[random_() % 5]));
            return "search";
        }
        case 15:
            store_.applyColumnSort(core::kAllTreeSortModes[random_() % core::kAllTreeSortModes.size()]);
            return "sort";
        case 16:
            if (random_() % 2 == 0) {
                store_.enterSubtreeFocus(anyProcess());
            } else {
                session_.exitSubtreeFocus();
            }
            return "focus";
        case 17:
            store_.toggleFreeze();
            return "freeze";
        case 18: {
            // The pointer rests over the tree (over a row, or below the last one) or leaves it.
            const bool over = !store_.isPointerOverTree();
            store_.setIsPointerOverTree(over);
            // The store does not announce where the pointer is: the tree hears of it at its next pass.
            pointerLeftUnheard_ = !over;
            pointer_ = over ? std::optional(QPoint(20, static_cast<int>(random_() % 400))) : std::nullopt;
            return over ? "pointer over the tree" : "pointer leaves";
        }
        case 19:
            if (store_.isBrowsingSavedSnapshot()) {
                store_.exitBrowsingSavedSnapshot();
            } else {
                core::SavedTreeSnapshot saved;
                saved.id = QUuid::createUuidV5(QUuid(), QStringLiteral("saved"));
                saved.name = QStringLiteral("saved");
                saved.processes = store_.processSummariesForCapture();
                store_.enterBrowsingSavedSnapshot(saved, random_() % 2 == 0);
            }
            return "browse";
        case 20:
            session_.requestTreeFocus();
            return "tree focus";
        case 21:
            host_->view()->clearFocus();
            return "leave focus";
        default: {
            const auto row = anyShownRow();
            if (!row) return "expand subtree (no rows)";
            // In a search result the subtree opens as the search shows it; the stored expansion stays.
            const auto &applied = host_->model()->appliedSnapshot();
            if (applied && isSearch(*applied)) {
                storedBeforeSearch_ = store_.expandedIdentities();
                std::vector<ProcessIdentity> stack{*row};
                core::IdentitySet seen{*row};
                while (!stack.empty()) {
                    const ProcessIdentity next = stack.back();
                    stack.pop_back();
                    closedInSearch_.erase(next);
                    for (const auto &child : applied->children(std::optional(next))) {
                        if (seen.insert(child).second) stack.push_back(child);
                    }
                }
            }
            store_.expandSubtree(*row);
            return "expand subtree in the store";
        }
        }
    }

    static bool isSearch(const core::DisplayTreeSnapshot &tree) {
        return !core::SearchFilter::trimmed(tree.context.searchQuery).isEmpty();
    }

    // The rows that show open: the stored ones, or in a search result every row but those the user closed.
    core::IdentitySet openRows(const core::DisplayTreeSnapshot &tree) const {
        if (!isSearch(tree)) return store_.expandedIdentities();
        core::IdentitySet open;
        for (const auto &entry : tree.summariesByIdentity) open.insert(entry.first);
        if (tree.context.searchQuery == closedInSearchQuery_) {
            for (const auto &closed : closedInSearch_) open.erase(closed);
        }
        return open;
    }

    std::optional<std::string> checkExpandability(const core::DisplayTreeSnapshot &current) {
        const QTreeView &view = *host_->view();
        const QAbstractItemModel &model = *view.model();
        std::unordered_map<ProcessIdentity, bool> answers;
        std::optional<std::string> failure;
        auto visit = [&](const auto &self, const QModelIndex &parent) -> void {
            for (int row = 0; row < model.rowCount(parent) && !failure; ++row) {
                const QModelIndex index = model.index(row, 0, parent);
                const auto identity = index.data(IdentityRole).value<ProcessIdentity>();
                if (view.isExpanded(index)) {
                    self(self, index);
                    continue;
                }
                const bool expandable = model.hasChildren(index);
                answers[identity] = expandable;
                if (expandable != !current.children(std::optional(identity)).empty()) {
                    failure = "collapsed row " + std::to_string(identity.pid) + " says it has " +
                              (expandable ? "children" : "no children") + " against the current snapshot";
                }
                const auto before = expandableAnswers_.find(identity);
                if (!failure && !toldEverything_ && before != expandableAnswers_.end() &&
                    before->second != expandable && !toldRows_.contains(identity)) {
                    failure = "the view was not told that row " + std::to_string(identity.pid) + " changed expandability";
                }
            }
        };
        visit(visit, QModelIndex());
        expandableAnswers_ = std::move(answers);
        toldRows_.clear();
        toldEverything_ = false;
        return failure;
    }

    std::optional<std::string> check() {
        const bool pointerLeftUnheard = std::exchange(pointerLeftUnheard_, false);
        if (!qtMessages().isEmpty()) return "Qt reported: " + qtMessages().join(QStringLiteral(" | ")).toStdString();
        const auto &current = store_.currentDisplayTreeSnapshot();
        if (!current) return std::nullopt;
        if (storedBeforeSearch_) {
            const bool unchanged = *storedBeforeSearch_ == store_.expandedIdentities();
            storedBeforeSearch_.reset();
            if (!unchanged) return "a search changed the stored expansion";
        }
        // Another query shown (a search begun, changed or ended) forgets the rows closed in the last one.
        if (const auto &applied = host_->model()->appliedSnapshot();
            applied && applied->context.searchQuery != closedInSearchQuery_) {
            closedInSearch_.clear();
            closedInSearchQuery_ = applied->context.searchQuery;
        }
        if (auto failure = checkExpandability(*current)) return failure;
        const bool held = store_.isPointerOverTree() || host_->hasDeferredReload() || pointerLeftUnheard;
        const core::DisplayTreeSnapshot &shownTree =
            held && host_->model()->appliedSnapshot() ? *host_->model()->appliedSnapshot() : *current;
        const auto shown = shownRows(*host_->view(), IdentityRole);
        const core::IdentitySet open = openRows(shownTree);
        if (shown != expectedRows(shownTree, open)) {
            const auto expected = expectedRows(shownTree, open);
            std::string detail;
            for (size_t i = 0; i < std::max(shown.size(), expected.size()); ++i) {
                if (i < shown.size() && i < expected.size() && shown[i] == expected[i]) continue;
                detail = " first difference at row " + std::to_string(i) + ": shown " +
                         (i < shown.size() ? std::to_string(shown[i].pid) : "none") + ", expected " +
                         (i < expected.size() ? std::to_string(expected[i].pid) : "none");
                break;
            }
            return std::string(held ? "held " : "") + "rows differ from the display tree (" +
                   std::to_string(shown.size()) + " shown, " + std::to_string(expected.size()) + " expected)" +
                   detail;
        }
        if (held) return std::nullopt;
        // Every process the search finds is a row on screen (unless the user closed a row above it).
        if (isSearch(*current) && !current->context.focusedIdentity && !current->context.isFrozen &&
            (closedInSearch_.empty() || closedInSearchQuery_ != current->context.searchQuery)) {
            core::IdentityList all;
            for (const auto &entry : current->summariesByIdentity) all.push_back(entry.first);
            const core::IdentitySet shownSet(shown.begin(), shown.end());
            for (const auto &found :
                 core::SearchFilter::filter(all, current->summariesByIdentity, current->context.searchQuery)) {
                if (!shownSet.contains(found)) return "search finds " + std::to_string(found.pid) + " but it is not shown";
            }
        }
        // The selection stays with its process: shown exactly when the store's process is a shown row.
        const auto selected = store_.selectedIdentity();
        const bool selectedShown = selected && std::find(shown.begin(), shown.end(), *selected) != shown.end();
        const auto inView = host_->outlineSelectedIdentity();
        if (selectedShown && inView != selected) return "the view lost the store's selection";
        if (!selectedShown && inView) return "the view selects a row the store does not";
        return std::nullopt;
    }

    OutlineMachine machine_;
    std::mt19937 random_;
    core::ProcessStore store_;
    OutlineTestSession session_{store_};
    FakeHelper helper_;
    QWidget window_;
    ProcessOutlineHost *host_ = nullptr;
    std::unique_ptr<QAbstractItemModelTester> tester_;
    std::optional<QPoint> pointer_;
    bool pointerLeftUnheard_ = false;
    core::IdentitySet closedInSearch_;
    QString closedInSearchQuery_;
    std::optional<core::IdentitySet> storedBeforeSearch_;
    std::unordered_map<ProcessIdentity, bool> expandableAnswers_;
    core::IdentitySet toldRows_;
    bool toldEverything_ = false;
    QObject toldListener_;  // last: gone (and disconnected) before what its connections write to
};

TEST(ProcessOutlinePropertyTest, EveryPassLeavesTheViewEqualToTheDisplayTree) {
    const QtMessageHandler previous = qInstallMessageHandler(&recordMessage);
    for (uint32_t seed : quillmoor::testing::propertySeeds(kRegressionSeeds, 1, kSequences)) {
        qtMessages().clear();
        // Every failing seed is named, not only the first.
        if (std::optional<std::string> failure = Sequence(seed).run()) {
            ADD_FAILURE() << "seed " << seed << ": " << *failure << " (add it to kRegressionSeeds)";
        }
    }
    qInstallMessageHandler(previous);
}

// A live machine with the roots expanded and 1 % of its processes starting or ending per poll: the outline
// follows by patches, not reloads, in at least nine structural passes out of ten.
TEST(ProcessOutlinePropertyTest, PatchesCarryTheStructuralPassesAtOnePercentChurn) {
    OutlineMachine machine(42, 400);
    core::ProcessStore store;
    OutlineTestSession session(store);
    FakeHelper helper;
    QWidget window;
    window.resize(900, 600);
    auto *host = new ProcessOutlineHost(store, session, helper, &window);
    host->view()->setGeometry(0, 0, 900, 600);
    QAbstractItemModelTester tester(host->model(), QAbstractItemModelTester::FailureReportingMode::Warning);
    window.show();
    store.applySnapshot(machine.nextPoll(0));
    host->updatePass();
    store.setExpandedIdentities({machine.rows()[0].identity, machine.rows()[1].identity});
    host->updatePass();

    core::PollPipelineCounters::resetForTesting();
    int structuralPasses = 0;
    for (int poll = 0; poll < 120; ++poll) {
        store.applySnapshot(machine.nextPoll(0.01));
        const bool structural = !store.lastUpdateWasMetricOnly() || store.hasPendingStructuralTreeDiff();
        host->updatePass();
        if (structural) ++structuralPasses;
        ASSERT_EQ(shownRows(*host->view(), IdentityRole),
                  expectedRows(*store.currentDisplayTreeSnapshot(), store.expandedIdentities()))
            << "poll " << poll;
    }
    const auto counters = core::PollPipelineCounters::snapshot();
    ASSERT_GT(structuralPasses, 50);
    const double patched = static_cast<double>(counters.treePatches) / structuralPasses;
    EXPECT_GE(patched, 0.9) << counters.treePatches << " patches, " << counters.structuralReloads << " reloads, "
                            << structuralPasses << " structural passes, last fallback "
                            << counters.lastTreePatchFallbackReason.value_or(QString()).toStdString();
}

}  // namespace
