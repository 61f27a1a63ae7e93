// The host's construction, its update pass and the tree update (re-diff, patch or fall back).
#include "Outline/ProcessOutlineHost.h"

#include <QCursor>

#include "Outline/ProcessOutlineActions.h"
#include "Diff/TreeDiffEngine.h"
#include "Instrumentation/PollPipelineCounters.h"
#include "Instrumentation/PollPipelineSignposts.h"
#include "Outline/OutlinePatchApplier.h"
#include "Outline/ProcessTreeHeaderDiagnostics.h"
#include "Outline/SelectionPropagationGuard.h"
#include "Outline/ProcessColumnEditor.h"
#include "Outline/ProcessDataCellDelegate.h"
#include "Outline/ProcessHeaderView.h"
#include "Outline/ProcessNameCellDelegate.h"
#include "Outline/TreeTrackingController.h"
#include "Testing/UITestRuntime.h"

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

    lastZebraStriping_ = session.zebraStriping();
    lastActivityGutter_ = session.activityGutter();
    lastShowSubprocessCount_ = session.showSubprocessCount();
    view_->setZebraStriping(lastZebraStriping_);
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
    // The store announces before it changes: the pass runs afterwards, on the next turn of the event loop.
    connect(&store_, &core::ProcessStore::willChange, updatePassTurn_, &core::NextTurn::schedule);
    connect(&session, &ProcessTreeSession::sessionChanged, updatePassTurn_, &core::NextTurn::schedule);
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
}

// Sections are only shown, hidden and moved, so the rows stay; their texts are handed out afresh.
void ProcessOutlineHost::columnsRebuilt() {
    syncCellSessionValues();
    metricCache_.clear();
    refreshAllVisibleRows();
}

void ProcessOutlineHost::updatePass() {
    updatePassTurn_->cancel();
    ProcessTreeSession *sessionPointer = session_.data();
    if (!sessionPointer) return;
    ProcessTreeSession &session = *sessionPointer;

    const auto &browsing = store_.browsingSavedSnapshot();
    const std::optional<QUuid> browsingID = browsing ? std::optional(browsing->id) : std::nullopt;
    const bool browsingChanged = browsingID != lastBrowsingSnapshotID_;
    const uint64_t version = store_.snapshotVersion();
    const bool frozenNow = store_.isFrozen();
    const bool frozenBefore = lastFrozen_;
    const bool queryOrSortChanged = store_.searchQuery() != lastSearchQuery_ || store_.sortMode() != lastSortMode_ ||
                                    store_.sortDirection() != lastSortDirection_;
    const bool focusUnchanged = store_.focusedIdentity() == lastFocusedIdentity_;
    const bool pointerLeft = lastPointerOverTree_ && !store_.isPointerOverTree();

    if (frozenNow && !frozenBefore) {
        lastFrozen_ = true;
        store_.setIsReorderHeldForPointer(false);
        refreshAllVisibleRows();
    }
    if (browsingChanged) {
        lastBrowsingSnapshotID_ = browsingID;
        lastBrowseComparisonToken_ = store_.browseComparisonToken();
        lastSearchQuery_ = store_.searchQuery();
        lastSortMode_ = store_.sortMode();
        lastSortDirection_ = store_.sortDirection();
        performReload(core::TreeReloadAnimation::none, true, ReloadBody::structural);
    }
    if (store_.browseComparisonToken() != lastBrowseComparisonToken_) {
        lastBrowseComparisonToken_ = store_.browseComparisonToken();
        refreshAllVisibleRows();
    }
    if (version != lastSnapshotVersion_ && !store_.isBrowsingSavedSnapshot()) {
        lastSnapshotVersion_ = version;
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
    if (pointerLeft && hasDeferredReload_) {
        hasDeferredReload_ = false;
        performReload(store_.consumeReloadAnimation(), true, ReloadBody::structural);
    }
    if (!store_.isPointerOverTree() && store_.isReorderHeldForPointer()) store_.setIsReorderHeldForPointer(false);

    if ((frozenBefore && !frozenNow) || queryOrSortChanged || !focusUnchanged) {
        lastSearchQuery_ = store_.searchQuery();
        lastSortMode_ = store_.sortMode();
        lastSortDirection_ = store_.sortDirection();
        lastFrozen_ = frozenNow;
        expandedIdentities_ = store_.expandedIdentities();
        const bool focusPresenceChanged = lastFocusedIdentity_.has_value() != store_.focusedIdentity().has_value();
        lastFocusedIdentity_ = store_.focusedIdentity();
        performReload(store_.consumeReloadAnimation(), focusUnchanged && !core::UITestRuntime::isActive(),
                      ReloadBody::structural);
        if (focusPresenceChanged) {
            syncOutlineSelection(false, false);
            lastSelectedIdentity_ = store_.selectedIdentity();
        }
    }
    lastPointerOverTree_ = store_.isPointerOverTree();

    if (store_.expandedIdentities() != expandedIdentities_) syncExpansionFromStore();
    if (!(view_ && shouldDeferStoreSelectionSync()) && store_.selectedIdentity() != lastSelectedIdentity_) {
        syncOutlineSelection(false, focusUnchanged);
        lastSelectedIdentity_ = store_.selectedIdentity();
    }

    if (store_.isLiveTreeReady() && !lastLiveTreeReady_) pendingTreeFocus_ = true;
    lastLiveTreeReady_ = store_.isLiveTreeReady();
    if (session.treeFocusToken() != lastTreeFocusToken_) {
        lastTreeFocusToken_ = session.treeFocusToken();
        pendingTreeFocus_ = true;
    }
    fulfillPendingTreeFocusIfNeeded();

    refreshExpandability();
    columnEditor_->setGpuMetricsAvailable(store_.gpuMetricsAvailable());
    const std::pair titledSort{store_.sortMode(), store_.sortDirection()};
    if (titledSort != titledSort_) {
        titledSort_ = titledSort;
        if (view_->processHeader()->updateTitles(titledSort.first, titledSort.second)) logHeaderTitles();
    }
    view_->configureContentInsets();
    if (store_.networkMetricsVersion() != lastNetworkMetricsVersion_ && !store_.isBrowsingSavedSnapshot()) {
        lastNetworkMetricsVersion_ = store_.networkMetricsVersion();
        if (store_.lastUpdateWasMetricOnly() || store_.lastUpdateWasOrderOnly()) updatePassMetricRefresh();
    }
    if (session.zebraStriping() != lastZebraStriping_ || session.activityGutter() != lastActivityGutter_ ||
        session.showSubprocessCount() != lastShowSubprocessCount_) {
        lastZebraStriping_ = session.zebraStriping();
        lastActivityGutter_ = session.activityGutter();
        lastShowSubprocessCount_ = session.showSubprocessCount();
        if (view_) view_->setZebraStriping(lastZebraStriping_);
        syncCellSessionValues();
        refreshAllVisibleRows();
    }
    emit updatePassFinished();
}

void ProcessOutlineHost::measuredMetricRefresh() {
    PollPipelineSignposts::measured(Interval::outlineMetricRefresh, [this] { refreshVisibleMetrics(); });
    PollPipelineCounters::recordMetricRefresh();
}

void ProcessOutlineHost::updatePassMetricRefresh() {
    if (!view_) return;
    // Brings the items to this poll's rows, so that the model lets go of the previous poll's map.
    refreshItemCache();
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
    if (store_.isPointerOverTree()) {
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
    const core::TreePatchInteractionContext interaction{isLiveScrolling_, store_.isPointerOverTree(),
                                                        hoveredIdentity_};
    const core::DisplayTreeSnapshot *from = consumed->from ? &*consumed->from : nullptr;
    const core::IdentitySet loaded = model_->loadedParents();
    const core::TreeDiff diff = PollPipelineSignposts::measured(Interval::outlineTreeDiff, [&] {
        return core::TreeDiffEngine::diff(from, *consumed->to, loaded, interaction);
    });
    if (diff.summary.isMetricOnly) {
        appliedTreeRevision_ = consumed->to->revision;
        model_->setAppliedSnapshot(std::move(consumed->to));
        measuredMetricRefresh();
        return;
    }
    if (!diff.summary.requiresFullReload && diff.summary.fallbackReason) {
        // Held for the pointer: the structure waits for the reload when the pointer leaves.
        hasDeferredReload_ = true;
        measuredMetricRefresh();
        return;
    }
    const uint64_t toRevision = consumed->to->revision;
    core::SharedDisplayTreeSnapshot fromSnapshot = std::move(consumed->from);
    model_->setAppliedSnapshot(std::move(consumed->to));
    OutlinePatchApplier applier(model_, view_);
    connect(&applier, &OutlinePatchApplier::visibleMetricsRefreshRequested, this,
            &ProcessOutlineHost::refreshVisibleMetrics);
    const OutlinePatchResult result = PollPipelineSignposts::measured(Interval::outlineTreePatch, [&] {
        return applier.apply(diff, fromSnapshot ? &*fromSnapshot : nullptr, *model_->appliedSnapshot(), interaction,
                             preserveScroll);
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
