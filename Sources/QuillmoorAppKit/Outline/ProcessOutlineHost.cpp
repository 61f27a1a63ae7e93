// The host's construction, its update pass and the tree update (re-diff, patch or fall back).
#include "Outline/ProcessOutlineHost.h"

#include <QCursor>

#include <utility>

#include "Outline/ProcessOutlineActions.h"
#include "Diff/TreeDiffEngine.h"
#include "Instrumentation/PollPipelineCounters.h"
#include "Instrumentation/PollPipelineSignposts.h"
#include "Instrumentation/PollWorkCounters.h"
#include "Outline/OutlinePatchApplier.h"
#include "Outline/ProcessTreeHeaderDiagnostics.h"
#include "Outline/SelectionPropagationGuard.h"
#include "Outline/ProcessColumnEditor.h"
#include "Outline/Cells/ProcessDataCellDelegate.h"
#include "Outline/ProcessHeaderView.h"
#include "Outline/Cells/ProcessNameCellDelegate.h"
#include "Outline/TreeInteractionHold.h"
#include "Outline/TreeTrackingController.h"
#include "RunModes/UITestRuntime.h"

namespace quillmoor::appkit {

using core::PollPipelineCounters;
using core::PollPipelineSignposts;
using core::ProcessIdentity;
using Interval = core::PollPipelineSignposts::Interval;


ProcessOutlineHost::ProcessOutlineHost(core::ProcessStore &store, ProcessTreeSession &session,
                                       const core::HelperServing &helper, QWidget *parentWidget, int rowHeight)
    : store_(store), session_(&session), helper_(helper), rowHeight_(rowHeight) {
    view_ = new ProcessOutlineView(parentWidget);
    setParent(view_);
    model_ = new ProcessTreeModel(store_, helper_, this);
    model_->setMetricTexts(&metricCache_);
    connect(model_, &ProcessTreeModel::itemDropped, this,
            [this](const ProcessIdentity &ended) { metricCache_.remove(ended); });
    nameDelegate_ = new ProcessNameCellDelegate(view_);
    dataDelegate_ = new ProcessDataCellDelegate(view_);
    nameDelegate_->setRowHeight(rowHeight_);
    dataDelegate_->setRowHeight(rowHeight_);
    view_->setItemDelegate(dataDelegate_);
    view_->setItemDelegateForColumn(ProcessColumnLayout::logicalIndex(ProcessColumn::name), nameDelegate_);
    view_->setModel(model_);
    attachProcessOutlineActions(*this, store_, session);
    pointerLocator_ = [this]() -> std::optional<QPoint> {
        if (!view_ || !view_->viewport()->underMouse()) return std::nullopt;
        return view_->viewport()->mapFromGlobal(QCursor::pos());
    };

    view_->setZebraStriping(session.zebraStriping());
    syncCellSessionValues();
    expandedIdentities_ = store_.expandedIdentities();

    // The header's columns follow the session from here on; a header click sorts through the store, whose
    // change reloads the tree in the next pass.
    columnEditor_ = new ProcessColumnEditor(&session, view_->processHeader(), store_.gpuMetricsAvailable(), this);
    connect(columnEditor_, &ProcessColumnEditor::sortRequested, this,
            [this](core::TreeSortMode mode) { store_.applyColumnSort(mode); });
    connect(columnEditor_, &ProcessColumnEditor::columnsRebuilt, this, &ProcessOutlineHost::columnsRebuilt);
    titledSort_ = {store_.sortMode(), store_.sortDirection()};
    view_->processHeader()->updateTitles(titledSort_.first, titledSort_.second);
    attachHeader();

    // The pointer and live scrolling go to the store and the host; the next pass reads them.
    tracking_ = new TreeTrackingController(view_, {}, this);
    connect(tracking_, &TreeTrackingController::pointerPresenceChanged, this,
            [this](bool over) {
                store_.setIsPointerOverTree(over);
                if (!over) syncHoveredIdentity();
            });
    // The hover follows the pointer between polls too.
    connect(view_, &QAbstractItemView::entered, this, [this] { syncHoveredIdentity(); });
    connect(tracking_, &TreeTrackingController::liveScrollChanged, this, [this](bool on) { setLiveScrolling(on); });

    connect(view_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { userSelectionChanged(); });
    connect(view_, &QTreeView::expanded, this, [this](const QModelIndex &index) { rowExpanded(index); });
    connect(view_, &QTreeView::collapsed, this, [this](const QModelIndex &index) { rowCollapsed(index); });
    connect(view_, &ProcessOutlineView::firstResponderChanged, this, [this](bool) { refreshAllVisibleRows(); });
    // What the store and the session report as changed is gathered until the pass, which runs once on the
    // next turn of the event loop and handles each aspect reported.
    connect(&store_, &core::ProcessStore::changed, this, [this](StoreChanges what) {
        pendingChanges_ |= what;
        updatePassTurn_->schedule();
    });
    connect(&session, &ProcessTreeSession::treeFocusTokenChanged, this, [this] {
        treeFocusRequested_ = true;
        updatePassTurn_->schedule();
    });
    connect(&session, &ProcessTreeSession::treeFocusWithdrawn, this, [this] {
        treeFocusRequested_ = false;
        pendingTreeFocus_ = false;
        readyFocusOwed_ = false;
    });
    connect(&session, &ProcessTreeSession::rowStylingChanged, this, [this] {
        rowStylingChanged_ = true;
        updatePassTurn_->schedule();
    });
    takeUpStoreAsItIs(session);
}

// The first pass takes up what the store held before the host existed, as if it had just changed from a
// store's initial values; a focus token that already moved is a request not yet answered.
void ProcessOutlineHost::takeUpStoreAsItIs(const ProcessTreeSession &session) {
    pendingChanges_ = StoreChanges(Change::selection) | Change::displayTree | Change::readiness |
                      Change::gpuAvailability;
    if (store_.snapshotVersion() != 0) pendingChanges_ |= Change::rows;
    if (store_.networkMetricsVersion() != 0) pendingChanges_ |= Change::networkFigures;
    if (store_.isBrowsingSavedSnapshot()) pendingChanges_ |= Change::browsing;
    if (store_.isFrozen()) pendingChanges_ |= Change::frozen;
    if (store_.focusedIdentity()) pendingChanges_ |= Change::focus;
    if (!store_.searchQuery().isEmpty()) pendingChanges_ |= Change::search;
    const core::DisplayTreeContext initial;
    if (store_.sortMode() != initial.sortMode || store_.sortDirection() != initial.sortDirection) {
        pendingChanges_ |= Change::sort;
    }
    treeFocusRequested_ = session.treeFocusToken() != 0;
    updatePassTurn_->schedule();
}

ProcessOutlineHost::~ProcessOutlineHost() = default;

// The header is the tree view's own, which keeps it above the rows while they scroll; the diagnostics record
// its placement as it is taken up.
void ProcessOutlineHost::attachHeader() {
    namespace Diagnostics = ProcessTreeHeaderDiagnostics;
    if (!Diagnostics::enabled()) return;
    const ProcessHeaderView *header = view_->processHeader();
    Diagnostics::write(QLatin1String("attachStickyHeader before header=") + Diagnostics::describe(header) +
                       QLatin1String(" scrollFrame=") + Diagnostics::rect(view_->geometry()));
    Diagnostics::write(QLatin1String("setPinnedHeader using AppKit table header height=") +
                       Diagnostics::number(view_->shownHeaderHeight()) + QLatin1Char(' ') +
                       Diagnostics::scrollGeometry(*view_, view_->contentOffset(), std::nullopt) +
                       QLatin1String(" header=") + Diagnostics::describe(header));
    Diagnostics::write(QLatin1String("attachStickyHeader after header=") + Diagnostics::describe(header));
}

void ProcessOutlineHost::logHeaderTitles() const {
    ProcessTreeHeaderDiagnostics::emitLine([this] {
        const ProcessHeaderView *header = view_->processHeader();
        QStringList titles;
        for (ProcessColumn column : header->visibleColumns()) titles.append(header->title(column));
        return QStringLiteral("updateHeaderTitles sort=%1 direction=%2 header=%3 titles=%4")
            .arg(QString::fromLatin1(core::rawValue(titledSort_.first)),
                 QString::fromLatin1(core::rawValue(titledSort_.second)),
                 ProcessTreeHeaderDiagnostics::describe(header), ProcessTreeHeaderDiagnostics::list(titles));
    });
}

void ProcessOutlineHost::setRowHeight(int height) {
    if (height == rowHeight_) return;
    rowHeight_ = height;
    nameDelegate_->setRowHeight(height);
    dataDelegate_->setRowHeight(height);
    if (view_) view_->doItemsLayout();
}

void ProcessOutlineHost::syncCellSessionValues() {
    ProcessTreeSession *session = session_.data();
    if (!session) return;
    model_->setCellSessionValues({.activityGutter = session->activityGutter(),
                                  .showSubprocessCount = session->showSubprocessCount(),
                                  .networkThroughputEnabled = session->networkThroughputEnabled()});
    if (view_) view_->processHeader()->setActivityGutterEnabled(session->activityGutter());
}

// Sections are only shown, hidden and moved, so the rows stay; their texts are handed out afresh.
void ProcessOutlineHost::columnsRebuilt() {
    syncCellSessionValues();
    metricCache_.clear();
    refreshAllVisibleRows();
}

void ProcessOutlineHost::updatePass() {
    updatePassTurn_->cancel();
    if (!session_) return;
    core::PollWorkCounters::record(core::PollWorkCounters::Work::outlineUpdatePass);
    // Taken first: what the handlers change in the store is gathered for the next pass.
    const StoreChanges reported = std::exchange(pendingChanges_, StoreChanges());
    const bool treeFocusRequested = std::exchange(treeFocusRequested_, false);
    const bool rowStylingChanged = std::exchange(rowStylingChanged_, false);
    StoreChanges what = reported;

    // The shown tree was built with the focus it shows; entering or leaving a focus shows another tree.
    const std::optional<ProcessIdentity> shownFocus = shownFocusedIdentity();
    const bool focusUnchanged = store_.focusedIdentity() == shownFocus;

    if (what.testFlag(Change::frozen) && store_.isFrozen()) freezeTookHold();
    const bool browsingReloaded = what.testFlag(Change::browsing) && followBrowsing();
    // The browsing reload shows the store's query and sort already.
    if (browsingReloaded) what &= ~StoreChanges(Change::search | Change::sort);
    const bool contextChanged = (what.testFlag(Change::frozen) && !store_.isFrozen()) ||
                                what.testFlag(Change::search) || what.testFlag(Change::sort) ||
                                (what.testFlag(Change::focus) && !focusUnchanged);
    // A browsed snapshot does not follow polls, and a reload in this pass shows the current rows anyway.
    if (what.testFlag(Change::rows) && !store_.isBrowsingSavedSnapshot() && !browsingReloaded && !contextChanged) {
        followPolledRows();
    }
    applyStructureHeldForPointer();
    if (!store_.isPointerOverTree() && store_.isReorderHeldForPointer()) store_.setIsReorderHeldForPointer(false);
    if (contextChanged) {
        const bool focusPresenceChanged = shownFocus.has_value() != store_.focusedIdentity().has_value();
        reloadForContext(focusUnchanged, focusPresenceChanged);
        // That brought the store's selection into the tree.
        if (focusPresenceChanged) what &= ~StoreChanges(Change::selection);
    }

    if (what.testFlag(Change::expansion)) followStoreExpansion();
    if (what.testFlag(Change::selection)) followStoreSelection(focusUnchanged);

    // The keyboard is owed to the tree at the moment it becomes ready, and only then: a search that shows no row
    // then and matches later does not move it.
    if (what.testFlag(Change::readiness) && store_.isLiveTreeReady() && readyFocusOwed_) {
        readyFocusOwed_ = false;
        if (model_->rowCount() > 0) pendingTreeFocus_ = true;
    }
    if (treeFocusRequested) pendingTreeFocus_ = true;
    fulfillPendingTreeFocusIfNeeded();

    if (what.testFlag(Change::displayTree)) refreshExpandability();
    if (what.testFlag(Change::gpuAvailability)) columnEditor_->setGpuMetricsAvailable(store_.gpuMetricsAvailable());
    if (reported.testFlag(Change::sort)) updateHeaderTitles();
    view_->configureContentInsets();
    if (what.testFlag(Change::networkFigures) && !store_.isBrowsingSavedSnapshot() &&
        (store_.lastUpdateWasMetricOnly() || store_.lastUpdateWasOrderOnly())) {
        updatePassMetricRefresh();
    }
    if (rowStylingChanged) applyRowStyling();
    emit updatePassFinished();
}

std::optional<ProcessIdentity> ProcessOutlineHost::shownFocusedIdentity() const {
    const auto &applied = model_->appliedSnapshot();
    return applied ? applied->context.focusedIdentity : std::nullopt;
}

// A frozen tree keeps its order, so nothing is held for the pointer; the rows show the frozen state.
void ProcessOutlineHost::freezeTookHold() {
    store_.setIsReorderHeldForPointer(false);
    refreshAllVisibleRows();
}

// Entering, leaving or changing the browsed snapshot reloads; the same snapshot compared afresh only marks its
// rows anew. Returns whether it reloaded.
bool ProcessOutlineHost::followBrowsing() {
    const auto &browsing = store_.browsingSavedSnapshot();
    const std::optional<QUuid> browsedID = browsing ? std::optional(browsing->id) : std::nullopt;
    if (browsedID == shownSnapshotID_) {
        refreshAllVisibleRows();
        return false;
    }
    shownSnapshotID_ = browsedID;
    performReload(core::TreeReloadAnimation::none, true, ReloadBody::structural);
    return true;
}

// Unfreezing, another query, sort or focus shows another tree: reloaded whole, with the store's expansion.
void ProcessOutlineHost::reloadForContext(bool focusUnchanged, bool focusPresenceChanged) {
    expandedIdentities_ = store_.expandedIdentities();
    performReload(store_.consumeReloadAnimation(), focusUnchanged && !core::UITestRuntime::isActive(),
                  ReloadBody::structural);
    if (focusPresenceChanged) syncOutlineSelection(false, false);
}

// A poll: figures only when that is all it changed, else the structure, unless scrolling holds it back.
void ProcessOutlineHost::followPolledRows() {
    // The store judges "figures only" by its stored expansion; a search result shows more rows open than
    // that, so the outline then diffs against the rows it has itself.
    if (store_.lastUpdateWasMetricOnly() && !store_.hasPendingStructuralTreeDiff() && !isSearchResultShown()) {
        updatePassMetricRefresh();
    } else if (isLiveScrolling_) {
        hasDeferredReload_ = true;
    } else {
        applyTreeUpdateFromStore(true);
    }
}

// A structure held back while the pointer was over the tree is shown once it has gone, as a whole reload.
// Live scrolling keeps holding it; its end applies it through the tree update.
void ProcessOutlineHost::applyStructureHeldForPointer() {
    if (!hasDeferredReload_ || store_.isPointerOverTree() || isLiveScrolling_) return;
    hasDeferredReload_ = false;
    performReload(store_.consumeReloadAnimation(), true, ReloadBody::structural);
}

void ProcessOutlineHost::updateHeaderTitles() {
    const std::pair titledSort{store_.sortMode(), store_.sortDirection()};
    if (titledSort == titledSort_) return;
    titledSort_ = titledSort;
    if (view_->processHeader()->updateTitles(titledSort.first, titledSort.second)) logHeaderTitles();
}

void ProcessOutlineHost::applyRowStyling() {
    ProcessTreeSession *session = session_.data();
    if (!session || !view_) return;
    view_->setZebraStriping(session->zebraStriping());
    syncCellSessionValues();
    refreshAllVisibleRows();
}

void ProcessOutlineHost::measuredMetricRefresh() {
    PollPipelineSignposts::measured(Interval::outlineMetricRefresh, [this] { refreshVisibleMetrics(); });
    PollPipelineCounters::recordMetricRefresh();
}

void ProcessOutlineHost::updatePassMetricRefresh() {
    if (!view_) return;
    // Brings the items to this poll's rows, so that the model lets go of the previous poll's map.
    refreshItemCache();
    adoptCurrentStructureIfUnchanged();
    {
        const SelectionPropagationGuard guard(suppressSelectionDepth_);
        PollPipelineSignposts::measured(Interval::outlineMetricRefresh, [this] { refreshVisibleMetrics(); });
    }
    preserveOutlineSelectionFromStore();
    PollPipelineCounters::recordMetricRefresh();
}

void ProcessOutlineHost::refreshItemCache() { model_->refreshItemCache(); }

void ProcessOutlineHost::applyTreeUpdateFromStore(bool preserveScroll) {
    if (!view_) return;
    std::optional<ProcessIdentity> previous = outlineSelectedIdentity();
    if (!previous) previous = store_.selectedIdentity();
    {
        const SelectionPropagationGuard guard(suppressSelectionDepth_);
        applyTreeUpdateBody(preserveScroll);
    }
    restoreSelectionAfterTreeMutation(previous);
}

void ProcessOutlineHost::applyTreeUpdateBody(bool preserveScroll) {
    const auto &shown = model_->appliedSnapshot();
    const auto &next = store_.currentDisplayTreeSnapshot();
    const bool holdForPointer = store_.isPointerOverTree() &&
                                (!next || TreeInteractionHold::holdKeepsASeenOrder(shown ? &*shown : nullptr, *next));
    if (holdForPointer) {
        // The live order pauses under the pointer: figures only, the structure when the pointer leaves.
        hasDeferredReload_ = true;
        store_.setIsReorderHeldForPointer(true);
        measuredMetricRefresh();
        return;
    }
    refreshItemCache();
    auto consumed = store_.consumeTreeDiff();
    if (!consumed) {
        fallbackStructuralReload(preserveScroll);
        return;
    }
    const bool fromMatches = consumed->from ? appliedTreeRevision_ == consumed->from->revision
                                            : !appliedTreeRevision_.has_value();
    if (!fromMatches) {
        fallbackStructuralReload(preserveScroll);
        return;
    }
    const core::TreePatchInteractionContext interaction{isLiveScrolling_, holdForPointer, hoveredIdentity_};
    // Both ends as the outline nests them; the start is the tree the rows show, as the revision check found.
    OutlineNesting toTree = model_->nestingOf(consumed->to);
    const bool restructured = toTree.deepLevels || model_->appliedTree().deepLevels;
    const core::SharedDisplayTreeSnapshot fromSnapshot = !consumed->from ? core::SharedDisplayTreeSnapshot()
                                                         : restructured  ? model_->appliedSnapshot()
                                                                         : std::move(consumed->from);
    const core::DisplayTreeSnapshot *from = fromSnapshot ? &*fromSnapshot : nullptr;
    const core::IdentitySet loaded = model_->loadedParents();
    // Diffed again with the rows the outline has open; the store's diff stands in when it was planned on the same
    // trees with the same rows open, which is what the engine would answer again. It never does for a tree the
    // outline nests otherwise than the store.
    const core::TreeDiff diff = PollPipelineSignposts::measured(Interval::outlineTreeDiff, [&] {
        if (restructured) return core::TreeDiffEngine::diff(from, *toTree.tree, loaded, interaction);
        return core::TreeDiffEngine::diffReusing(std::move(consumed->diff), from, *toTree.tree, loaded, interaction);
    });
    if (diff.summary.isMetricOnly) {
        appliedTreeRevision_ = toTree.tree->revision;
        model_->setAppliedTree(std::move(toTree));
        measuredMetricRefresh();
        return;
    }
    if (!diff.summary.requiresFullReload && diff.summary.fallbackReason) {
        // Held for the pointer: the structure waits for the reload when the pointer leaves.
        hasDeferredReload_ = true;
        measuredMetricRefresh();
        return;
    }
    const uint64_t toRevision = toTree.tree->revision;
    model_->setAppliedTree(std::move(toTree));
    OutlinePatchApplier applier(model_, view_);
    connect(&applier, &OutlinePatchApplier::visibleMetricsRefreshRequested, this,
            &ProcessOutlineHost::refreshVisibleMetrics);
    const OutlinePatchResult result = PollPipelineSignposts::measured(Interval::outlineTreePatch, [&] {
        return applier.apply(diff, from, *model_->appliedSnapshot(), interaction, preserveScroll);
    });
    if (result.applied) {
        appliedTreeRevision_ = toRevision;
        restoreExpansion();
        if (const auto selection = selectionIdentityForStoreSync()) {
            syncOutlineSelection(*selection, view_->hasFocus(), false);
        }
        return;
    }
    if (store_.lastUpdateWasOrderOnly()) {
        PollPipelineSignposts::measured(Interval::outlineStructuralReload, [&] {
            performReload(core::TreeReloadAnimation::none, preserveScroll, ReloadBody::rootOrder);
        });
        return;
    }
    fallbackStructuralReload(preserveScroll);
}

void ProcessOutlineHost::setLiveScrolling(bool scrolling) {
    if (scrolling == isLiveScrolling_) return;
    isLiveScrolling_ = scrolling;
    if (!scrolling && hasDeferredReload_) {
        hasDeferredReload_ = false;
        applyTreeUpdateFromStore(true);
    }
}

}  // namespace quillmoor::appkit
