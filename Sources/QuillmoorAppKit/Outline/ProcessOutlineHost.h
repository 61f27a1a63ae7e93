// Drives the process tree: owns its model and view, gathers what the store and the session report as changed,
// and handles it in one update pass per turn of the event loop: per changed aspect a refresh of the visible
// figures, an in-place patch, a structural reload, or the syncs of selection, expansion and focus.
#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <optional>

#include "Helper/HelperServing.h"
#include "Outline/Cells/ProcessMetricPresentationCache.h"
#include "Outline/ProcessOutlineView.h"
#include "Outline/ProcessTreeModel.h"
#include "Outline/ProcessTreeSession.h"
#include "Store/ProcessStore.h"
#include "Support/NextTurn.h"

namespace quillmoor::appkit {

class ProcessColumnEditor;
class ProcessDataCellDelegate;
class ProcessNameCellDelegate;
class TreeTrackingController;

class ProcessOutlineHost final : public QObject {
    Q_OBJECT

public:
    // Where the pointer is, in the view's viewport coordinates; none when it is not over the viewport. A query
    // the hovered row is taken from, replaceable so that tests can place the pointer.
    using PointerLocator = std::function<std::optional<QPoint>()>;

    // The view is created as a child of `parentWidget` and this host as a child of the view, so both go together.
    ProcessOutlineHost(core::ProcessStore &store, ProcessTreeSession &session, const core::HelperServing &helper,
                       QWidget *parentWidget = nullptr, int rowHeight = 26);
    ~ProcessOutlineHost() override;

    ProcessOutlineView *view() const { return view_; }
    ProcessTreeModel *model() const { return model_; }

    // The update pass; normally run by the event loop after an announced change, callable directly.
    void updatePass();
    bool isUpdatePassScheduled() const { return updatePassTurn_->isScheduled(); }
    void setRowHeight(int height);
    int rowHeight() const { return rowHeight_; }
    void setPointerLocator(PointerLocator locator) { pointerLocator_ = std::move(locator); }

    // Structure
    void applyTreeUpdateFromStore(bool preserveScroll);
    enum class ReloadBody { structural, rootOrder };
    void performReload(core::TreeReloadAnimation style, bool preserveScroll, ReloadBody body);
    void fallbackStructuralReload(bool preserveScroll);
    bool hasDeferredReload() const { return hasDeferredReload_; }
    void setLiveScrolling(bool scrolling);

    // Selection, expansion and focus
    std::optional<core::ProcessIdentity> outlineSelectedIdentity() const;
    void syncOutlineSelection(bool makeFirstResponder, bool scrollToVisible);
    void syncOutlineSelection(const core::ProcessIdentity &identity, bool makeFirstResponder, bool scrollToVisible);
    void syncExpansionFromStore();
    // Expand Subtree and Collapse Subtree of the tree's keys and menus: through the store, which leaves its
    // stored expansion alone while a search result is shown; the tree shows the outcome at once.
    void expandSubtree(const core::ProcessIdentity &root);
    void collapseSubtree(const core::ProcessIdentity &root);
    // Brings the rows to the store's expansion: the stored one, or in a search result the subtrees the store
    // was asked to open or close there.
    void followStoreExpansion();
    void restoreExpansion();
    const core::IdentitySet &expandedIdentities() const { return expandedIdentities_; }
    void fulfillPendingTreeFocusIfNeeded();

    // Figures and row chrome
    void refreshVisibleMetrics();
    void refreshAllVisibleRows();
    // The visible rows, top to bottom (index of the first column).
    QModelIndexList visibleRows() const;
    std::optional<core::ProcessIdentity> hoveredIdentity() const { return hoveredIdentity_; }
    const ProcessMetricPresentationCache &metricPresentationCache() const { return metricCache_; }

signals:
    // The user selected a row (none: the user cleared the selection); the store has not heard of it yet.
    void userSelected(const std::optional<quillmoor::core::ProcessIdentity> &identity);
    // At the end of every update pass, when the store and the session have settled: whoever shows things
    // around the tree (the container) reads them here.
    void updatePassFinished();

private:
    using Change = core::ProcessStore::Change;
    using StoreChanges = core::ProcessStore::Changes;

    void takeUpStoreAsItIs(const ProcessTreeSession &session);
    // Handlers of the update pass
    std::optional<core::ProcessIdentity> shownFocusedIdentity() const;
    void freezeTookHold();
    bool followBrowsing();
    void reloadForContext(bool focusUnchanged, bool focusPresenceChanged);
    void followPolledRows();
    void applyStructureHeldForPointer();
    void followStoreSelection(bool focusUnchanged);
    void updateHeaderTitles();
    void applyRowStyling();

    void applyTreeUpdateBody(bool preserveScroll);
    void updatePassMetricRefresh();
    void measuredMetricRefresh();
    void refreshItemCache();
    void columnsRebuilt();
    void syncCellSessionValues();
    void attachHeader();
    void logHeaderTitles() const;

    // Selection
    void userSelectionChanged();
    void clearResolvedPendingOutlineSelection();
    bool shouldDeferStoreSelectionSync();
    std::optional<core::ProcessIdentity> selectionIdentityForStoreSync();
    std::optional<core::ProcessIdentity> selectionIdentityForReload();
    void preserveOutlineSelectionFromStore();
    void dropStrayOutlineSelection();
    void restoreSelectionAfterTreeMutation(const std::optional<core::ProcessIdentity> &previous);
    bool outlineRowIsSelected(const core::ProcessIdentity &identity) const;
    // The row's index when it is shown (every ancestor expanded), else invalid.
    QModelIndex shownIndex(const core::ProcessIdentity &identity) const;
    void refreshSelectionRows(const QModelIndexList &rows);
    void revealSelectionAfterFocusPop();

    // Expansion
    void recordExpansion(const QModelIndex &index, bool expanded);
    void rowExpanded(const QModelIndex &index);
    void rowCollapsed(const QModelIndex &index);
    void restoreExpansionBelow(const std::vector<OutlineProcessItem *> &start);
    // Loads the row's children from the applied tree; one older than the current tree (the structure held
    // while the pointer was over it) is caught up by the reload that ends the hold.
    void openOntoAppliedTree(OutlineProcessItem &item);
    // Opens exactly the rows shouldShowExpanded() names: closes the others, then restores.
    void showExpansion();
    void applySearchSubtreeRequest(const core::ProcessStore::SearchSubtreeRequest &request);
    // While the shown tree is a search result, every row with children shows open (the ancestors of the
    // matches) unless the user closed it during this search; the stored expansion is neither read nor written.
    bool isSearchResultShown() const;
    bool shouldShowExpanded(const core::ProcessIdentity &identity) const;
    void refreshExpandability();
    void adoptCurrentStructureIfUnchanged();

    void syncHoveredIdentity();
    OutlineProcessItem *selectedItem() const;

    core::ProcessStore &store_;
    QPointer<ProcessTreeSession> session_;
    const core::HelperServing &helper_;
    ProcessOutlineView *view_ = nullptr;  // outlives the host, whose parent it is
    ProcessTreeModel *model_ = nullptr;
    ProcessNameCellDelegate *nameDelegate_ = nullptr;
    ProcessDataCellDelegate *dataDelegate_ = nullptr;
    ProcessColumnEditor *columnEditor_ = nullptr;
    TreeTrackingController *tracking_ = nullptr;
    // The sort the header titles show; titles are formatted again only when it changes.
    std::pair<core::TreeSortMode, core::TreeSortDirection> titledSort_{};
    PointerLocator pointerLocator_;
    int rowHeight_ = 26;
    core::NextTurn *updatePassTurn_ = new core::NextTurn([this] { updatePass(); }, this);

    // Reported since the last pass.
    StoreChanges pendingChanges_;
    bool treeFocusRequested_ = false;
    bool rowStylingChanged_ = false;

    // The saved snapshot whose rows the tree shows; none: the live rows.
    std::optional<QUuid> shownSnapshotID_;
    // Keyboard focus is given to the tree once when the live tree first becomes ready, unless the keyboard was
    // put elsewhere before (the session withdraws it then).
    bool readyFocusOwed_ = true;
    bool pendingTreeFocus_ = false;
    ProcessMetricPresentationCache metricCache_;
    int gutterRefreshPollCounter_ = 0;
    static constexpr int kGutterRefreshPollStride = 2;
    core::IdentitySet expandedIdentities_;
    // Rows the user closed while the search `searchCollapsedQuery_` was shown.
    core::IdentitySet searchCollapsed_;
    QString searchCollapsedQuery_;
    bool isLiveScrolling_ = false;
    bool hasDeferredReload_ = false;
    int suppressSelectionDepth_ = 0;
    std::optional<uint64_t> appliedTreeRevision_;
    std::optional<core::ProcessIdentity> pendingOutlineSelection_;
    std::optional<core::ProcessIdentity> hoveredIdentity_;
    bool isRestoringExpansion_ = false;
    int focusPopRevealGeneration_ = 0;
};

}  // namespace quillmoor::appkit
