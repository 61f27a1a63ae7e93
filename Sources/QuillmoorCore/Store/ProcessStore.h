// The one object that holds everything the process tree shows: live and browsed rows, display orders,
// selection, focus, expansion, pins, row states, histories, network figures and the display snapshot.
// Confined to the GUI thread; observers hear willChange() before every change they can read and changed()
// once after each operation, naming what it changed.
#pragma once

#include <QFlags>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "Bridge/TelemetryProviding.h"
#include "Diff/TreeDiff.h"
#include "Model/NetworkThroughputDiagnostics.h"
#include "Model/NetworkThroughputStatus.h"
#include "Model/ProcessMetricHistory.h"
#include "Model/PinnedProcessRef.h"
#include "Model/ProcessSnapshot.h"
#include "Model/ProcessMutation.h"
#include "Model/ProcessNetworkMetrics.h"
#include "Model/RowPresentationState.h"
#include "Model/TreeReloadAnimation.h"
#include "Model/TreeSortMode.h"
#include "Snapshots/SavedTreeSnapshot.h"
#include "Snapshots/TreeSnapshotComparison.h"
#include "Tree/DisplayTreeSnapshot.h"
#include "Tree/SharedProcessMap.h"
#include "Tree/SubtreeMetrics.h"
#include "Tree/TreeSortComparator.h"
#include "Tree/TreeTypes.h"

namespace quillmoor::core {

using MetricHistoryMap = std::unordered_map<ProcessIdentity, ProcessMetricHistory::Ring>;

class ProcessStore final : public QObject {
    Q_OBJECT

public:
    // What an operation changed, as changed() reports it.
    enum class Change : uint32_t {
        rows = 1u << 0,             // live rows, their histories, the snapshot version
        displayTree = 1u << 1,      // display snapshot, pending diff, reload animation, last-update kind
        selection = 1u << 2,        // the selected identity and the ended selection kept for the inspector
        focus = 1u << 3,            // subtree focus and its stack
        expansion = 1u << 4,
        pins = 1u << 5,
        sort = 1u << 6,             // mode or direction
        search = 1u << 7,
        frozen = 1u << 8,           // the flag, the frozen order and the changes held back while frozen
        rowStates = 1u << 9,        // live or browse marks
        browsing = 1u << 10,        // entered, left, or the comparison refreshed
        networkFigures = 1u << 11,
        readiness = 1u << 12,       // live tree ready, poll error
        gpuAvailability = 1u << 13,
    };
    Q_DECLARE_FLAGS(Changes, Change)
    Q_FLAG(Changes)

    explicit ProcessStore(QObject *parent = nullptr);

    // Live data
    uint64_t snapshotVersion() const { return snapshotVersion_; }
    const ProcessMap &liveProcessesByIdentity() const { return liveProcessesByIdentity_.get(); }
    const ChildrenByPid &liveChildrenByParent() const { return liveChildrenByParent_; }

    // Browse data
    const std::optional<SavedTreeSnapshot> &browsingSavedSnapshot() const { return browsingSavedSnapshot_; }
    const std::optional<TreeSnapshotComparison> &browsingComparison() const { return browsingComparison_; }
    uint64_t browseComparisonToken() const { return browseComparisonToken_; }

    // Flags
    int64_t pendingStructuralCount() const { return pendingStructuralCount_; }
    bool lastUpdateWasMetricOnly() const { return lastUpdateWasMetricOnly_; }
    bool lastUpdateWasOrderOnly() const { return lastUpdateWasOrderOnly_; }
    const std::optional<QString> &lastPollError() const { return lastPollError_; }
    bool isLiveTreeReady() const { return isLiveTreeReady_; }

    // Selection, focus, expansion, pins
    const std::optional<ProcessIdentity> &selectedIdentity() const { return selectedIdentity_; }
    void setSelectedIdentity(const std::optional<ProcessIdentity> &identity);
    const std::optional<ProcessSummary> &inspectorStaleSummary() const { return inspectorStaleSummary_; }
    const std::optional<ProcessIdentity> &focusedIdentity() const { return focusedIdentity_; }
    void setFocusedIdentity(const std::optional<ProcessIdentity> &identity);
    const IdentityList &subtreeFocusStack() const { return subtreeFocusStack_; }
    const IdentitySet &expandedIdentities() const { return expandedIdentities_; }
    void setExpandedIdentities(const IdentitySet &identities);
    const IdentitySet &pinnedIdentities() const { return pinnedIdentities_; }
    void setPinnedIdentities(const IdentitySet &identities);

    // Display settings
    TreeSortMode sortMode() const { return sortMode_; }
    void setSortMode(TreeSortMode mode);
    TreeSortDirection sortDirection() const { return sortDirection_; }
    void setSortDirection(TreeSortDirection direction);
    const QString &searchQuery() const { return searchQuery_; }
    void setSearchQuery(const QString &query);
    bool isFrozen() const { return isFrozen_; }
    // Only stores the flag; freezing with its side effects is a separate operation.
    void setIsFrozen(bool frozen);
    bool freezeOnSelection() const { return freezeOnSelection_; }
    void setFreezeOnSelection(bool value) { freezeOnSelection_ = value; }
    const RowStateMap &rowStates() const { return rowStates_; }
    void setRowStates(const RowStateMap &states);
    bool gpuMetricsAvailable() const { return gpuMetricsAvailable_; }
    void setGpuMetricsAvailable(bool available);
    TreeReloadAnimation treeReloadAnimation() const { return treeReloadAnimation_; }
    const IdentityList &frozenDisplayOrder() const { return frozenDisplayOrder_; }
    const SharedDisplayTreeSnapshot &currentDisplayTreeSnapshot() const { return currentDisplayTreeSnapshot_; }

    // Interaction, set by the outline; never announced.
    bool isPointerOverTree() const { return isPointerOverTree_; }
    void setIsPointerOverTree(bool value) { isPointerOverTree_ = value; }
    bool isReorderHeldForPointer() const { return isReorderHeldForPointer_; }
    void setIsReorderHeldForPointer(bool value) { isReorderHeldForPointer_ = value; }

    // Histories
    const MetricHistoryMap &cpuHistoryByIdentity() const { return cpuHistoryByIdentity_; }
    const MetricHistoryMap &gpuHistoryByIdentity() const { return gpuHistoryByIdentity_; }
    const MetricHistoryMap &rssHistoryByIdentity() const { return rssHistoryByIdentity_; }
    const MetricHistoryMap &netReceiveHistoryByIdentity() const { return netReceiveHistoryByIdentity_; }
    const MetricHistoryMap &netSendHistoryByIdentity() const { return netSendHistoryByIdentity_; }
    std::vector<double> cpuHistory(const ProcessIdentity &identity) const;
    std::vector<double> gpuHistory(const ProcessIdentity &identity) const;
    std::vector<double> rssHistory(const ProcessIdentity &identity) const;
    // Wholesale, unchanged (screenshot fixtures).
    void replaceMetricHistories(const MetricHistoryMap &cpu, const MetricHistoryMap &gpu, const MetricHistoryMap &rss);

    // Network
    const NetworkMetricsMap &networkMetricsByIdentity() const { return networkMetricsByIdentity_; }
    uint64_t networkMetricsVersion() const { return networkMetricsVersion_; }
    NetworkThroughputStatus networkThroughputStatus() const { return networkThroughputStatus_; }
    const NetworkThroughputDiagnostics &networkThroughputDiagnostics() const { return networkThroughputDiagnostics_; }
    // The stored own figures, else those embedded in the current source's row.
    std::optional<ProcessNetworkMetrics> networkMetrics(const ProcessIdentity &identity) const;
    // The row with the store's network figures embedded, for captures and exports.
    ProcessSummary snapshotSummary(const ProcessSummary &summary) const;

    // Derived readers
    bool hasLiveProcesses() const { return !liveProcessesByIdentity_->empty(); }
    bool isBrowsingSavedSnapshot() const { return browsingSavedSnapshot_.has_value(); }
    bool isSubtreeFocused() const { return focusedIdentity_.has_value(); }
    // The rows and children of the current source: the browsed snapshot while browsing, else the live tree.
    const ProcessMap &processesByIdentity() const;
    // The same rows as a share of the store's map, for holders that keep them across polls without a copy.
    const SharedProcessMap &sharedProcessesByIdentity() const;
    const ChildrenByPid &childrenByParent() const;
    // Roots and children of the current display snapshot, built first when there is none.
    IdentityList visibleRootIdentities() const;
    IdentityList childIdentities(int32_t parentPid) const;

    // Operations
    void applyColumnSort(TreeSortMode mode);
    double treeGPUPercent(const ProcessIdentity &identity) const;
    int64_t descendantCount(const ProcessIdentity &identity) const;
    std::vector<ProcessSummary> processSummariesForCapture() const;
    void recordPollError(const TelemetryError &error);
    void tryMarkLiveTreeReady(bool helperResolved);
    void markLiveTreeDisplayReady();

    // Ordering
    static int32_t resolvedParentPid(const ProcessSummary &summary, const PidSet &activePids);
    static int32_t fallbackParentPid(const ProcessSummary &summary, const PidSet &activePids);
    static ParentPidByIdentity cycleSafeParentPids(const ProcessMap &processes);
    static ChildrenByPid buildUnsortedChildren(const ProcessMap &processes);
    static ChildrenByPid buildChildren(const ProcessMap &processes,
                                       const std::function<IdentityList(const IdentityList &)> &order);
    static IdentityList sortIdentitiesByPresentationOrder(const IdentityList &list,
                                                          const IdentityList &presentationOrder);
    static TreeNetworkRatesMap computeTreeNetworkRates(const ProcessMap &summaries, const NetworkMetricsMap &ownMetrics);
    static std::optional<IdentitySet> subtreeIdentities(const ProcessIdentity &root,
                                                        const ChildrenByPid &childrenByParent,
                                                        const ProcessMap &processesByIdentity);
    bool sortCompare(const ProcessSummary &lhs, const ProcessSummary &rhs) const;
    IdentityList sortedIdentities(const IdentityList &list, const ProcessMap &summaries) const;
    // Without rows: the cache, computed over the current source on first use. With rows: computed, not cached.
    const SubtreeMetricsMap &subtreeMetrics() const;
    SubtreeMetricsMap subtreeMetrics(const ProcessMap &processes) const;
    IdentityList displayOrderForSnapshot() const;

    // Builds the display snapshot from the current state, stores it as current and returns it.
    const DisplayTreeSnapshot &rebuildDisplaySnapshotReturning();

    // Publishing: the pending diff of the last publication and where its unconsumed span began.
    struct ConsumedTreeDiff {
        TreeDiff diff;
        SharedDisplayTreeSnapshot from;
        SharedDisplayTreeSnapshot to;
    };
    const std::optional<TreeDiff> &lastTreeDiff() const { return lastTreeDiff_; }
    const SharedDisplayTreeSnapshot &lastTreeDiffFromSnapshot() const { return lastTreeDiffFromSnapshot_; }
    std::optional<ConsumedTreeDiff> consumeTreeDiff();
    // The outline reloaded and now shows the current snapshot: the pending diff is dropped and the next one
    // starts from the current snapshot, so the next pass can patch again.
    void restartTreeDiffAtCurrentSnapshot();
    bool hasPendingStructuralTreeDiff() const { return lastTreeDiff_.has_value() && !pendingDiffSpanIsMetricOnly_; }
    TreeReloadAnimation consumeReloadAnimation();

    // Poll ingestion: one call per successful poll.
    void applySnapshot(const ProcessSnapshot &snapshot);

    // Freezing and selection
    void setFrozen(bool frozen);
    void toggleFreeze();
    void select(const std::optional<ProcessIdentity> &identity);
    std::optional<ProcessSummary> inspectorSummary(const std::optional<ProcessIdentity> &identity) const;

    // Pins
    void togglePin(const ProcessIdentity &identity);
    std::vector<PinnedProcessRef> pinnedRefs() const;
    void restorePinned(const std::vector<PinnedProcessRef> &refs);

    // Subtree focus
    void enterSubtreeFocus(const ProcessIdentity &identity);
    void popSubtreeFocus();
    void clearSubtreeFocus();
    std::optional<QString> focusedProcessName() const;
    bool peekPendingFocusPopScrollIntoView() const { return pendingFocusPopScrollIntoView_; }
    bool consumePendingFocusPopScrollIntoView();

    // Expansion and visibility
    void expandSubtree(const ProcessIdentity &root);
    void collapseSubtree(const ProcessIdentity &root);
    bool isSubtreeFullyExpanded(const ProcessIdentity &root) const;
    IdentityList visibleIdentities() const;
    bool isIdentityVisibleInTree(const ProcessIdentity &identity) const;
    std::optional<ProcessIdentity> visibleParentIdentity(const ProcessIdentity &identity) const;

    // Saved-snapshot browsing. The browsed rows' marks are kept apart from the live rowStates(), so leaving
    // a snapshot gives the live tree its own marks back.
    void enterBrowsingSavedSnapshot(const SavedTreeSnapshot &snapshot, bool compareWithLive);
    void exitBrowsingSavedSnapshot();
    void refreshBrowsingComparison();
    const RowStateMap &browseRowStates() const { return browseRowStates_; }
    // Marks the browsed rows carry with them (a document's ended and stale rows); ignored when not browsing.
    // Selection never touches these: only the live marks follow the selection.
    void setBrowseRowStates(const RowStateMap &states);
    // The marks the tree shows: the browsed rows' while browsing, else the live ones.
    const RowStateMap &presentedRowStates() const { return browsingSavedSnapshot_ ? browseRowStates_ : rowStates_; }

    // Network figures (the sampler's side of the store).
    // Figures sampled outside the engine's rows, with the sampler's state; ignored while browsing.
    void applyNetworkMetrics(const NetworkMetricsMap &metrics, NetworkThroughputStatus status);
    void clearNetworkMetrics();
    // Subtree rates: the stored ones, else the row's embedded ones, else the own stored rate, else 0.
    double treeNetInRate(const ProcessIdentity &identity) const;
    double treeNetOutRate(const ProcessIdentity &identity) const;
    // The stored subtree-rate histories, else one sample of the row's embedded subtree rate.
    std::vector<double> netReceiveHistory(const ProcessIdentity &identity) const;
    std::vector<double> netSendHistory(const ProcessIdentity &identity) const;
    double treeCPUPercent(const ProcessIdentity &identity) const;
    uint64_t treeRSSBytes(const ProcessIdentity &identity) const;
    // True when a row of the current source carries network figures (a snapshot captured with them).
    bool hasPersistedNetworkMetrics() const;

signals:
    void willChange();
    // Once per operation after it completed, with every aspect it changed; not when nothing changed, and
    // never for the interaction setters or for consuming what was published.
    void changed(quillmoor::core::ProcessStore::Changes what);

private:
    // Lets tests place rows and orders that poll ingestion would otherwise bring.
    friend class ProcessStoreTestAccess;

    // Gathers what the operation changes and reports it once, when the outermost scope ends.
    class ChangeScope {
    public:
        explicit ChangeScope(ProcessStore &store);
        ~ChangeScope();
        ChangeScope(const ChangeScope &) = delete;
        ChangeScope &operator=(const ChangeScope &) = delete;

    private:
        ProcessStore &store_;
    };

    // Fires willChange() once and silences setters until the operation ends; changed() follows at its end.
    class Batch {
    public:
        explicit Batch(ProcessStore &store);
        ~Batch();
        Batch(const Batch &) = delete;
        Batch &operator=(const Batch &) = delete;

    private:
        ProcessStore &store_;
        ChangeScope changes_;
    };

    template <class T>
    bool assignAnnounced(T &field, const T &value, Change aspect) {
        if (field == value) {
            return false;
        }
        announce();
        field = value;
        note(aspect);
        return true;
    }
    // For fields assigned inside an operation that has announced already.
    template <class T>
    bool assignNoted(T &field, T value, Change aspect) {
        if (field == value) {
            return false;
        }
        field = std::move(value);
        note(aspect);
        return true;
    }
    void announce();
    // Outside any scope the change is reported at once.
    void note(Changes aspects);
    void setLastUpdateKind(bool metricOnly, bool orderOnly);
    // Builds the display snapshot when there is none yet; filling that cache is no change.
    void ensureDisplaySnapshot() const;
    const DisplayTreeSnapshot &buildDisplaySnapshot() const;
    void resortDisplayOrder();
    TreeSortComparator comparator() const;
    // `unsortedChildren`: the live rows' lists as TreeStructure::buildUnsortedChildren gives them, when known.
    void rebuildLiveChildren(const ChildrenByPid *unsortedChildren = nullptr);
    void rebuildBrowseChildren();

    // Publishing
    void publishDisplaySnapshot(bool sameIdentitySet, bool hasStructuralMutation, bool metricsOnlyMutations,
                                bool orderChanged);

    // Poll ingestion
    void applyLiveMutations(const std::vector<ProcessMutation> &mutations);
    void autoExpandParentsForSpawned(const std::vector<ProcessMutation> &mutations, const ProcessMap &map);
    struct SpawnParentLookup;
    // `livePids` are the pids of the live rows, gathered once per poll.
    std::optional<ProcessIdentity> parentIdentityForSpawnedChild(const ProcessIdentity &child, const ProcessMap &map,
                                                                 const PidSet &livePids,
                                                                 const SpawnParentLookup &lookup) const;
    void autoExpandParentIfSpawnedUnderOpenSubtree(const ProcessIdentity &parent, const SpawnParentLookup &lookup);
    bool shouldRevealSpawnUnderAncestor(const ProcessIdentity &parentId, const SpawnParentLookup &lookup) const;
    void reconcileInspectorStaleSelection(const std::optional<ProcessIdentity> &selected,
                                          const std::optional<ProcessSummary> &previousSummary, const ProcessMap &map);
    void recordMetricHistories(const ProcessMap &map, const SubtreeMetricsMap &metrics);
    void seedInitialExpansionIfNeeded();
    void reconcileSubtreeFocusAfterSnapshot();
    void syncEmbeddedNetworkMetrics(const ProcessMap &map, std::optional<NetworkThroughputStatus> samplerStatus);
    void recordNetworkMetricHistories(NetworkThroughputStatus status);
    void pruneNetworkMetricsToLiveProcesses();
    void replaceNetworkMaps(NetworkMetricsMap metrics, TreeNetworkRatesMap rates);
    // A subtree total from the subtree metrics, else the row's own figure, else zero.
    template <class T>
    T subtreeFigure(const ProcessIdentity &identity, T SubtreeMetrics::*tree, T ProcessSummary::*own) const {
        const SubtreeMetricsMap &metrics = subtreeMetrics();
        if (const auto it = metrics.find(identity); it != metrics.end()) {
            return it->second.*tree;
        }
        const ProcessMap &rows = processesByIdentity();
        const auto row = rows.find(identity);
        return row == rows.end() ? T{} : row->second.*own;
    }
    double subtreeNetRate(const ProcessIdentity &identity, bool received) const;
    std::vector<double> subtreeNetHistory(const MetricHistoryMap &stored, const ProcessIdentity &identity,
                                          bool received) const;
    void setRowState(const ProcessIdentity &identity, RowPresentationState state);
    void insertExpanded(const ProcessIdentity &identity);
    void removeRowState(const ProcessIdentity &identity);

    // Freezing
    void applyFrozen(const ProcessMap &map, const std::vector<ProcessMutation> &mutations);
    void reconcilePending();

    // Focus and expansion
    std::optional<ProcessIdentity> resolveIdentity(const ProcessIdentity &identity) const;
    std::optional<IdentitySet> resolvedSubtree(const ProcessIdentity &root) const;
    void ensureSubtreeExpandedForDisplay(const ProcessIdentity &root);
    void expandAncestors(const ProcessIdentity &identity);
    void leaveFocus(const ProcessIdentity &root);
    std::optional<int32_t> listedParentPid(const ProcessIdentity &identity) const;

    // Browsing
    void applySnapshotBrowseRowStates();

    uint64_t snapshotVersion_ = 0;
    SharedProcessMap liveProcessesByIdentity_;
    ChildrenByPid liveChildrenByParent_;
    std::optional<SavedTreeSnapshot> browsingSavedSnapshot_;
    std::optional<TreeSnapshotComparison> browsingComparison_;
    uint64_t browseComparisonToken_ = 0;
    SharedProcessMap browseProcessesByIdentity_;
    ChildrenByPid browseChildrenByParent_;
    IdentityList browseDisplayOrder_;
    bool browseComparesWithLive_ = true;
    int64_t pendingStructuralCount_ = 0;
    bool lastUpdateWasMetricOnly_ = false;
    bool lastUpdateWasOrderOnly_ = false;
    std::optional<QString> lastPollError_;
    bool isLiveTreeReady_ = false;
    int64_t livePollCount_ = 0;
    std::optional<ProcessIdentity> selectedIdentity_;
    std::optional<ProcessSummary> inspectorStaleSummary_;
    std::optional<ProcessIdentity> focusedIdentity_;
    IdentityList subtreeFocusStack_;
    bool pendingFocusPopScrollIntoView_ = false;
    IdentitySet expandedIdentities_;
    IdentitySet pinnedIdentities_;
    TreeSortMode sortMode_ = TreeSortMode::treeCPU;
    TreeSortDirection sortDirection_ = TreeSortDirection::descending;
    QString searchQuery_;
    bool isFrozen_ = false;
    bool freezeOnSelection_ = true;
    RowStateMap rowStates_;
    MetricHistoryMap cpuHistoryByIdentity_;
    MetricHistoryMap gpuHistoryByIdentity_;
    MetricHistoryMap rssHistoryByIdentity_;
    MetricHistoryMap netReceiveHistoryByIdentity_;
    MetricHistoryMap netSendHistoryByIdentity_;
    bool gpuMetricsAvailable_ = false;
    NetworkMetricsMap networkMetricsByIdentity_;
    TreeNetworkRatesMap treeNetworkRatesByIdentity_;
    uint64_t networkMetricsVersion_ = 0;
    NetworkThroughputStatus networkThroughputStatus_ = NetworkThroughputStatus::disabled;
    NetworkThroughputDiagnostics networkThroughputDiagnostics_{QStringLiteral("lumenvale")};
    bool isPointerOverTree_ = false;
    bool isReorderHeldForPointer_ = false;
    TreeReloadAnimation treeReloadAnimation_ = TreeReloadAnimation::none;
    // Readers build the display snapshot when no operation has yet: a cache fill, not a change.
    mutable uint64_t displayTreeRevisionCounter_ = 0;
    mutable SharedDisplayTreeSnapshot currentDisplayTreeSnapshot_;
    bool pendingDiffSpanIsMetricOnly_ = true;
    std::optional<TreeDiff> lastTreeDiff_;
    SharedDisplayTreeSnapshot lastTreeDiffFromSnapshot_;
    IdentityList frozenDisplayOrder_;
    IdentityList liveDisplayOrder_;
    std::vector<ProcessMutation> pendingMutations_;
    // The rows that ended while frozen, by identity: a pid reused meanwhile must not be mistaken for them.
    IdentityList pendingTerminatedIdentities_;
    RowStateMap browseRowStates_;
    bool didSeedTreeExpansion_ = false;
    SharedDisplayTreeSnapshot previousDisplayTreeSnapshot_;
    // Shared so that a poll can keep its own figures while the cache is dropped and refilled meanwhile.
    // Filled by readers on first use.
    mutable std::shared_ptr<const SubtreeMetricsMap> subtreeMetricsCache_;
    int batchDepth_ = 0;  // open Batch scopes; announcements wait until it is 0
    int changeDepth_ = 0;  // open change scopes; changed() waits until it is 0
    Changes pendingChanges_;
};

}  // namespace quillmoor::core

Q_DECLARE_OPERATORS_FOR_FLAGS(quillmoor::core::ProcessStore::Changes)
