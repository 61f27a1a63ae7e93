// The host's construction, its update pass and the tree update (re-diff, patch or fall back).
#include "Outline/ProcessOutlineHost.h"

#include <QCursor>
#include <QHeaderView>
#include <QStyledItemDelegate>

#include "Actions/ProcessOutlineActions.h"
#include "Diff/TreeDiffEngine.h"
#include "Instrumentation/PollPipelineCounters.h"
#include "Instrumentation/PollPipelineSignposts.h"
#include "Outline/OutlinePatchApplier.h"
#include "Outline/SelectionPropagationGuard.h"
#include "Testing/UITestRuntime.h"

namespace quillmoor::appkit {

using core::PollPipelineCounters;
using core::PollPipelineSignposts;
using core::ProcessIdentity;
using Interval = core::PollPipelineSignposts::Interval;

namespace {

// The plain delegate: Qt's own painting at the owner's row height.
class RowHeightDelegate final : public QStyledItemDelegate {
public:
    RowHeightDelegate(const int &height, QObject *parent) : QStyledItemDelegate(parent), height_(height) {}
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.setHeight(height_);
        return size;
    }

private:
    const int &height_;
};

}  // namespace

ProcessOutlineHost::ProcessOutlineHost(core::ProcessStore &store, ProcessTreeSession &session,
                                       const core::HelperServing &helper, SelectCallback onSelect,
                                       QWidget *parentWidget, int rowHeight)
    : store_(store), session_(&session), helper_(helper), onSelect_(std::move(onSelect)), rowHeight_(rowHeight) {
    view_ = new ProcessOutlineView(parentWidget);
    setParent(view_);
    model_ = new ProcessTreeModel(store_, helper_, this);
    delegate_ = new RowHeightDelegate(rowHeight_, this);
    view_->setItemDelegate(delegate_);
    view_->setModel(model_);
    attachProcessOutlineActions(*this, store_, session);
    pointerLocator_ = [this]() -> std::optional<QPoint> {
        if (!view_ || !view_->viewport()->underMouse()) return std::nullopt;
        return view_->viewport()->mapFromGlobal(QCursor::pos());
    };

    lastZebraStriping_ = session.zebraStriping();
    lastActivityGutter_ = session.activityGutter();
    lastShowSubprocessCount_ = session.showSubprocessCount();
    view_->setAlternatingRowColors(lastZebraStriping_);
    expandedIdentities_ = store_.expandedIdentities();
    view_->header()->resizeSection(columnIndex(ProcessTreeColumn::name), 280);
    applyColumns();

    connect(view_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { userSelectionChanged(); });
    connect(view_, &QTreeView::expanded, this, [this](const QModelIndex &index) { rowExpanded(index); });
    connect(view_, &QTreeView::collapsed, this, [this](const QModelIndex &index) { rowCollapsed(index); });
    connect(view_, &ProcessOutlineView::firstResponderChanged, this, [this](bool) { refreshAllVisibleRows(); });
    // Nothing else happens when the pointer comes or goes; the next pass reads it.
    connect(view_, &ProcessOutlineView::pointerPresenceChanged, this,
            [this](bool over) { store_.setIsPointerOverTree(over); });
    connect(view_, &ProcessOutlineView::liveScrollChanged, this, [this](bool on) { setLiveScrolling(on); });
    // The store announces before it changes: the pass runs afterwards, on the next turn of the event loop.
    connect(&store_, &core::ProcessStore::willChange, this, [this] { scheduleUpdatePass(); });
    connect(&session, &ProcessTreeSession::sessionChanged, this, [this] { scheduleUpdatePass(); });
    scheduleUpdatePass();
}

ProcessOutlineHost::~ProcessOutlineHost() = default;

void ProcessOutlineHost::scheduleUpdatePass() {
    if (updateScheduled_) return;
    updateScheduled_ = true;
    QMetaObject::invokeMethod(this, [this] {
        if (updateScheduled_) updatePass();
    }, Qt::QueuedConnection);
}

void ProcessOutlineHost::setRowHeight(int height) {
    if (height == rowHeight_) return;
    rowHeight_ = height;
    if (view_) view_->doItemsLayout();
}

void ProcessOutlineHost::applyColumns() {
    ProcessTreeSession *session = session_.data();
    if (!view_ || !session) return;
    const bool gpu = store_.gpuMetricsAvailable();
    const bool network = session->networkThroughputEnabled();
    const QStringList order = session->processColumnOrder();
    const QStringList hidden = session->hiddenProcessColumns();
    QHeaderView *header = view_->header();
    for (ProcessTreeColumn column : kAllProcessTreeColumns) {
        const bool available = (!isGpuColumn(column) || gpu) && (!isNetworkColumn(column) || network);
        const bool userHidden = column != ProcessTreeColumn::name && hidden.contains(identifier(column));
        header->setSectionHidden(columnIndex(column), !available || userHidden);
    }
    // The user's order after the name column, then the columns the order does not name, in their own order.
    std::vector<int> wanted{columnIndex(ProcessTreeColumn::name)};
    for (const QString &id : order) {
        const auto column = processTreeColumnFromIdentifier(id);
        if (column && *column != ProcessTreeColumn::name &&
            std::find(wanted.begin(), wanted.end(), columnIndex(*column)) == wanted.end()) {
            wanted.push_back(columnIndex(*column));
        }
    }
    for (ProcessTreeColumn column : kAllProcessTreeColumns) {
        if (std::find(wanted.begin(), wanted.end(), columnIndex(column)) == wanted.end()) {
            wanted.push_back(columnIndex(column));
        }
    }
    for (int visual = 0; visual < static_cast<int>(wanted.size()); ++visual) {
        const int from = header->visualIndex(wanted[static_cast<size_t>(visual)]);
        if (from != visual) header->moveSection(from, visual);
    }
    model_->setNetworkThroughputEnabled(network);
    lastColumnOrder_ = order;
    lastHiddenColumns_ = hidden;
    lastNetworkThroughputEnabled_ = network;
    lastGpuMetricsAvailable_ = gpu;
    metricCache_.clear();
    refreshAllVisibleRows();
}

void ProcessOutlineHost::updatePass() {
    updateScheduled_ = false;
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
        if (store_.lastUpdateWasMetricOnly() && !store_.hasPendingStructuralTreeDiff()) {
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

    if (!lastColumnOrder_ || session.processColumnOrder() != *lastColumnOrder_ ||
        session.hiddenProcessColumns() != lastHiddenColumns_ ||
        session.networkThroughputEnabled() != lastNetworkThroughputEnabled_ ||
        store_.gpuMetricsAvailable() != lastGpuMetricsAvailable_) {
        applyColumns();
    }
    if (store_.networkMetricsVersion() != lastNetworkMetricsVersion_ && !store_.isBrowsingSavedSnapshot()) {
        lastNetworkMetricsVersion_ = store_.networkMetricsVersion();
        if (store_.lastUpdateWasMetricOnly() || store_.lastUpdateWasOrderOnly()) updatePassMetricRefresh();
    }
    if (session.zebraStriping() != lastZebraStriping_ || session.activityGutter() != lastActivityGutter_ ||
        session.showSubprocessCount() != lastShowSubprocessCount_) {
        lastZebraStriping_ = session.zebraStriping();
        lastActivityGutter_ = session.activityGutter();
        lastShowSubprocessCount_ = session.showSubprocessCount();
        if (view_) view_->setAlternatingRowColors(lastZebraStriping_);
        refreshAllVisibleRows();
    }
}

void ProcessOutlineHost::measuredMetricRefresh() {
    PollPipelineSignposts::measured(Interval::outlineMetricRefresh, [this] { refreshVisibleMetrics(); });
    PollPipelineCounters::recordMetricRefresh();
}

void ProcessOutlineHost::updatePassMetricRefresh() {
    if (!view_) return;
    {
        const SelectionPropagationGuard guard(suppressSelectionDepth_);
        PollPipelineSignposts::measured(Interval::outlineMetricRefresh, [this] { refreshVisibleMetrics(); });
    }
    preserveOutlineSelectionFromStore();
    PollPipelineCounters::recordMetricRefresh();
}

void ProcessOutlineHost::refreshItemCache() {
    model_->refreshItemCache([this](const ProcessIdentity &ended) { metricCache_.remove(ended); });
}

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
        return core::TreeDiffEngine::diff(from, consumed->to, loaded, interaction);
    });
    if (diff.summary.isMetricOnly) {
        appliedTreeRevision_ = consumed->to.revision;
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
    const uint64_t toRevision = consumed->to.revision;
    std::optional<core::DisplayTreeSnapshot> fromSnapshot = std::move(consumed->from);
    model_->setAppliedSnapshot(std::move(consumed->to));
    OutlinePatchApplier applier(model_, view_, [this] { refreshVisibleMetrics(); });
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
