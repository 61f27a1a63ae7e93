// The one object the interface asks for everything the process tree shows. It owns three parts, each with
// one job: the live rows with their histories (LiveRows, LiveNetworkFigures), how the tree is shown
// (TreePresentation) and a saved snapshot browsed in place of the live tree (SnapshotBrowsing); its
// operations run across them, and it alone announces changes.
// Confined to the GUI thread; observers hear willChange() before every change they can read and changed()
// once after each operation, naming what it changed.
#pragma once

#include <QFlags>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>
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
#include "Store/LastLivingFigures.h"
#include "Store/LiveNetworkFigures.h"
#include "Store/LiveRows.h"
#include "Store/SnapshotBrowsing.h"
#include "Store/SpawnParentLookup.h"
#include "Store/TreePresentation.h"
#include "Store/ZombieLivingFigures.h"
#include "Tree/DisplayTreeSnapshot.h"
#include "Tree/SharedProcessMap.h"
#include "Tree/SubtreeMetrics.h"
#include "Tree/TreeSortComparator.h"
#include "Tree/TreeTypes.h"

namespace quillmoor::core {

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
    uint64_t snapshotVersion() const { return live_.version(); }
    const ProcessMap &liveProcessesByIdentity() const { return live_.rows().get(); }
    const ChildrenByPid &liveChildrenByParent() const { return live_.children(); }

    // Browse data
    const std::optional<SavedTreeSnapshot> &browsingSavedSnapshot() const { return browse_.snapshot(); }
    const std::optional<TreeSnapshotComparison> &browsingComparison() const { return browse_.comparison(); }
    uint64_t browseComparisonToken() const { return browse_.comparisonToken(); }

    // Flags
    int64_t pendingStructuralCount() const { return tree_.pendingStructuralCount(); }
    bool lastUpdateWasMetricOnly() const { return tree_.lastUpdateWasMetricOnly(); }
    bool lastUpdateWasOrderOnly() const { return tree_.lastUpdateWasOrderOnly(); }
    const std::optional<QString> &lastPollError() const { return live_.lastPollError(); }
    bool isLiveTreeReady() const { return live_.isTreeReady(); }

    // Selection, focus, expansion, pins
    const std::optional<ProcessIdentity> &selectedIdentity() const { return tree_.selected(); }
    void setSelectedIdentity(const std::optional<ProcessIdentity> &identity);
    const std::optional<ProcessSummary> &inspectorStaleSummary() const { return tree_.inspectorStaleSummary(); }
    const std::optional<ProcessIdentity> &focusedIdentity() const { return tree_.focused(); }
    void setFocusedIdentity(const std::optional<ProcessIdentity> &identity);
    const IdentityList &subtreeFocusStack() const { return tree_.focusStack(); }
    const IdentitySet &expandedIdentities() const { return tree_.expanded(); }
    void setExpandedIdentities(const IdentitySet &identities);
    const IdentitySet &pinnedIdentities() const { return tree_.pinned(); }
    void setPinnedIdentities(const IdentitySet &identities);

    // Display settings
    TreeSortMode sortMode() const { return tree_.sortMode(); }
    void setSortMode(TreeSortMode mode);
    TreeSortDirection sortDirection() const { return tree_.sortDirection(); }
    void setSortDirection(TreeSortDirection direction);
    const QString &searchQuery() const { return tree_.searchQuery(); }
    void setSearchQuery(const QString &query);
    bool isFrozen() const { return tree_.isFrozen(); }
    // Only stores the flag; freezing with its side effects is a separate operation.
    void setIsFrozen(bool frozen);
    bool freezeOnSelection() const { return tree_.freezeOnSelection(); }
    void setFreezeOnSelection(bool value) { tree_.setFreezeOnSelection(value); }
    const RowStateMap &rowStates() const { return tree_.rowStates(); }
    void setRowStates(const RowStateMap &states);
    bool gpuMetricsAvailable() const { return live_.gpuMetricsAvailable(); }
    void setGpuMetricsAvailable(bool available);
    TreeReloadAnimation treeReloadAnimation() const { return tree_.reloadAnimation(); }
    const IdentityList &frozenDisplayOrder() const { return tree_.frozenOrder(); }
    const SharedDisplayTreeSnapshot &currentDisplayTreeSnapshot() const { return tree_.current(); }

    // Interaction, set by the outline; never announced.
    bool isPointerOverTree() const { return tree_.isPointerOverTree(); }
    void setIsPointerOverTree(bool value) { tree_.setIsPointerOverTree(value); }
    bool isReorderHeldForPointer() const { return tree_.isReorderHeldForPointer(); }
    void setIsReorderHeldForPointer(bool value) { tree_.setIsReorderHeldForPointer(value); }

    // Histories
    const MetricHistoryMap &cpuHistoryByIdentity() const { return live_.cpuHistory(); }
    const MetricHistoryMap &gpuHistoryByIdentity() const { return live_.gpuHistory(); }
    const MetricHistoryMap &rssHistoryByIdentity() const { return live_.rssHistory(); }
    const MetricHistoryMap &netReceiveHistoryByIdentity() const { return network_.receiveHistory(); }
    const MetricHistoryMap &netSendHistoryByIdentity() const { return network_.sendHistory(); }
    // A selected process that has ended keeps the histories it had when last found alive.
    std::vector<double> cpuHistory(const ProcessIdentity &identity) const;
    std::vector<double> gpuHistory(const ProcessIdentity &identity) const;
    std::vector<double> rssHistory(const ProcessIdentity &identity) const;
    // Wholesale, unchanged (screenshot fixtures).
    void replaceMetricHistories(const MetricHistoryMap &cpu, const MetricHistoryMap &gpu, const MetricHistoryMap &rss);

    // Network
    const NetworkMetricsMap &networkMetricsByIdentity() const { return network_.metrics(); }
    uint64_t networkMetricsVersion() const { return network_.version(); }
    NetworkThroughputStatus networkThroughputStatus() const { return network_.status(); }
    const NetworkThroughputDiagnostics &networkThroughputDiagnostics() const { return network_.diagnostics(); }
    // The stored own figures, else those embedded in the current source's row.
    std::optional<ProcessNetworkMetrics> networkMetrics(const ProcessIdentity &identity) const;
    // The row with the store's network figures embedded, for captures and exports.
    ProcessSummary snapshotSummary(const ProcessSummary &summary) const;

    // Derived readers
    bool hasLiveProcesses() const { return !live_.rows()->empty(); }
    bool isBrowsingSavedSnapshot() const { return browse_.isActive(); }
    bool isSubtreeFocused() const { return tree_.focused().has_value(); }
    // The rows and children of the current source: the browsed snapshot while browsing, else the live tree.
    const ProcessMap &processesByIdentity() const;
    // The same rows as a share of the store's map, for holders that keep them across polls without a copy.
    const SharedProcessMap &sharedProcessesByIdentity() const;
    const ChildrenByPid &childrenByParent() const;
    // Roots and children of the current display snapshot, built first when there is none.
    IdentityList visibleRootIdentities() const;
    IdentityList childIdentities(int32_t parentPid) const;
    // The rows shown under the row: none under a row that does not hold its pid's list (pid 0, or an older row of
    // a reused pid).
    IdentityList childIdentities(const ProcessIdentity &parent) const;

    // Operations
    void applyColumnSort(TreeSortMode mode);
    // Subtree figures: the subtree totals of the current rows, else the row's own figure; for a process that
    // has ended, its totals when last found alive where they are kept (the selected one's, or one a poll caught
    // as a zombie); else 0.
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
    using ConsumedTreeDiff = TreePresentation::ConsumedDiff;
    const std::optional<TreeDiff> &lastTreeDiff() const { return tree_.pendingDiff(); }
    const SharedDisplayTreeSnapshot &lastTreeDiffFromSnapshot() const { return tree_.pendingDiffFrom(); }
    std::optional<ConsumedTreeDiff> consumeTreeDiff();
    // The outline reloaded and now shows the current snapshot: the pending diff is dropped and the next one
    // starts from the current snapshot, so the next pass can patch again.
    void restartTreeDiffAtCurrentSnapshot();
    bool hasPendingStructuralTreeDiff() const { return tree_.hasPendingStructuralDiff(); }
    TreeReloadAnimation consumeReloadAnimation();

    // Poll ingestion: one call per successful poll. The rows move into the store; a caller done with the
    // snapshot hands it over with std::move and no row is copied. Returns the rows' storage, emptied, for
    // the next poll to fill.
    std::vector<ProcessSummary> applySnapshot(ProcessSnapshot snapshot);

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
    bool peekPendingFocusPopScrollIntoView() const { return tree_.pendingFocusPopScrollIntoView(); }
    bool consumePendingFocusPopScrollIntoView();

    // Expansion and visibility
    // While a search result is shown, expanding or collapsing a subtree leaves the stored expansion as it is
    // (it comes back unchanged when the search ends): the request waits for the outline, which opens or
    // closes the subtree in what the search shows, and the change is reported as one of expansion.
    void expandSubtree(const ProcessIdentity &root);
    void collapseSubtree(const ProcessIdentity &root);
    struct SearchSubtreeRequest {
        ProcessIdentity root;
        bool expand = true;
        bool operator==(const SearchSubtreeRequest &) const = default;
    };
    std::vector<SearchSubtreeRequest> consumeSearchSubtreeRequests() { return std::exchange(searchSubtreeRequests_, {}); }
    bool isSubtreeFullyExpanded(const ProcessIdentity &root) const;
    IdentityList visibleIdentities() const;
    bool isIdentityVisibleInTree(const ProcessIdentity &identity) const;
    std::optional<ProcessIdentity> visibleParentIdentity(const ProcessIdentity &identity) const;

    // Saved-snapshot browsing. The browsed rows' marks are kept apart from the live rowStates(), so leaving
    // a snapshot gives the live tree its own marks back.
    void enterBrowsingSavedSnapshot(const SavedTreeSnapshot &snapshot, bool compareWithLive);
    void exitBrowsingSavedSnapshot();
    void refreshBrowsingComparison();
    const RowStateMap &browseRowStates() const { return browse_.rowStates(); }
    // Marks the browsed rows carry with them (a document's ended and stale rows); ignored when not browsing.
    // Selection never touches these: only the live marks follow the selection.
    void setBrowseRowStates(const RowStateMap &states);
    // The marks the tree shows: the browsed rows' while browsing, else the live ones.
    const RowStateMap &presentedRowStates() const { return browse_.isActive() ? browse_.rowStates() : tree_.rowStates(); }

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
    // The same for a row the outline may still show after its process ended (a change held back while the
    // pointer is over the tree): the row's own last subtree figures where the store has none for it.
    double treeCPUPercent(const ProcessSummary &row) const;
    double treeGPUPercent(const ProcessSummary &row) const;
    uint64_t treeRSSBytes(const ProcessSummary &row) const;
    // The row of an ended process from the last poll that found it alive, where the store keeps it (see the
    // subtree figures); none for a row of the current source.
    const ProcessSummary *lastLivingRow(const ProcessIdentity &identity) const;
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

    // Scopes of an operation (ProcessStoreScopes.h): a change scope reports what changed once, when the
    // outermost ends; a batch also announces once and silences the setters inside it.
    class ChangeScope;
    class Batch;

    // Stores `value` through `set` after announcing, when it differs from `current`.
    template <class T, class Set>
    bool assignAnnounced(const T &current, const T &value, Change aspect, Set &&set) {
        if (current == value) {
            return false;
        }
        announce();
        set(value);
        note(aspect);
        return true;
    }
    void announce();
    // Outside any scope the change is reported at once.
    void note(Changes aspects);
    // The changes a presentation operation reports; a new focus root also rebuilds the display snapshot.
    void noteEffects(const TreePresentation::Effects &effects);
    // Keeps the request for the outline when a search result is shown; false otherwise.
    bool holdSearchSubtreeRequest(const SearchSubtreeRequest &request);
    void setLastUpdateKind(bool metricOnly, bool orderOnly);
    TreePresentation::Shown shown() const { return {processesByIdentity(), childrenByParent()}; }
    // Builds the display snapshot when there is none yet; filling that cache is no change.
    void ensureDisplaySnapshot() const;
    const DisplayTreeSnapshot &buildDisplaySnapshot() const;
    void resortDisplayOrder();
    TreeSortComparator comparator() const;
    // `unsortedChildren`: the live rows' lists as TreeStructure::buildUnsortedChildren gives them, when known.
    void rebuildLiveChildren(const ChildrenByPid *unsortedChildren = nullptr);

    // Publishing
    void publishDisplaySnapshot(bool sameIdentitySet, bool hasStructuralMutation, bool metricsOnlyMutations,
                                bool orderChanged);

    // Poll ingestion
    void applyLive(const SharedProcessMap &polled, const std::vector<ProcessMutation> &mutations);
    void applyFrozen(const ProcessMap &polled, const std::vector<ProcessMutation> &mutations);
    void revealSpawnedParents(const std::vector<ProcessMutation> &mutations, const ProcessMap &polled);
    SpawnParentLookup spawnParentLookup() const;
    void syncEmbeddedNetworkMetrics(const ProcessMap &map, std::optional<NetworkThroughputStatus> samplerStatus);
    void replaceNetworkMaps(NetworkMetricsMap metrics, TreeNetworkRatesMap rates);
    // The subtree totals of the live rows with the network figures just taken.
    void refillLiveSubtreeMetrics();
    // A subtree total from the subtree metrics, else the row's own figure, else the figure an ended process
    // had when last alive; none when the store knows no figure for the identity.
    template <class T>
    std::optional<T> subtreeFigure(const ProcessIdentity &identity, T SubtreeMetrics::*tree,
                                   T ProcessSummary::*own) const;
    // After each poll: the selected row's figures while it is alive.
    void keepLivingSelectionFigures();
    // The figures of the process from the last poll that found it alive, where they are kept: for the selected
    // process, and for one a poll caught as a zombie.
    const LastLivingFigures *livingFigures(const ProcessIdentity &identity) const;
    // The same once the current rows lack the process (it has ended); none while they list it.
    const LastLivingFigures *endedFigures(const ProcessIdentity &identity) const;

    LiveRows live_;
    LiveNetworkFigures network_;
    TreePresentation tree_;
    SnapshotBrowsing browse_;
    std::vector<SearchSubtreeRequest> searchSubtreeRequests_;
    std::optional<LastLivingFigures> lastLiving_;  // of the selected process
    ZombieLivingFigures zombieLiving_;
    int batchDepth_ = 0;  // open Batch scopes; announcements wait until it is 0
    int changeDepth_ = 0;  // open change scopes; changed() waits until it is 0
    Changes pendingChanges_;
};

}  // namespace quillmoor::core

Q_DECLARE_OPERATORS_FOR_FLAGS(quillmoor::core::ProcessStore::Changes)
