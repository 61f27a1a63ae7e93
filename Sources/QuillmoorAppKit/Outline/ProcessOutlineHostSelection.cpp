// Keeping the tree's selection, expanded rows and keyboard focus in step with the store, both ways, without
// feedback loops.
#include <QTimer>

#include <utility>

#include "Outline/ProcessOutlineHost.h"
#include "Outline/SelectionPropagationGuard.h"
#include "Tree/SearchFilter.h"

namespace quillmoor::appkit {

using core::ProcessIdentity;

OutlineProcessItem *ProcessOutlineHost::selectedItem() const {
    if (!view_ || !view_->selectionModel()) return nullptr;
    const QModelIndexList rows = view_->selectionModel()->selectedRows();
    return rows.isEmpty() ? nullptr : model_->itemFromIndex(rows.front());
}

std::optional<ProcessIdentity> ProcessOutlineHost::outlineSelectedIdentity() const {
    const OutlineProcessItem *item = selectedItem();
    return item ? std::optional(item->identity) : std::nullopt;
}

bool ProcessOutlineHost::outlineRowIsSelected(const ProcessIdentity &identity) const {
    return outlineSelectedIdentity() == identity;
}

QModelIndex ProcessOutlineHost::shownIndex(const ProcessIdentity &identity) const {
    // Exact identity only: a process that reused the pid is another row, never a stand-in.
    const QModelIndex index = model_->indexOf(identity);
    if (!index.isValid() || !view_) return {};
    for (QModelIndex up = index.parent(); up.isValid(); up = up.parent()) {
        if (!view_->isExpanded(up)) return {};
    }
    return index;
}

void ProcessOutlineHost::userSelectionChanged() {
    if (suppressSelectionDepth_ > 0 || !view_) return;
    if (const auto selected = outlineSelectedIdentity()) {
        pendingOutlineSelection_ = selected;
        emit userSelected(selected);
        clearResolvedPendingOutlineSelection();
    } else {
        pendingOutlineSelection_.reset();
        emit userSelected(std::nullopt);
    }
    refreshAllVisibleRows();
}

void ProcessOutlineHost::clearResolvedPendingOutlineSelection() {
    if (pendingOutlineSelection_ && store_.selectedIdentity() == pendingOutlineSelection_) {
        pendingOutlineSelection_.reset();
    }
}

bool ProcessOutlineHost::shouldDeferStoreSelectionSync() {
    clearResolvedPendingOutlineSelection();
    return pendingOutlineSelection_ && store_.selectedIdentity() != pendingOutlineSelection_ &&
           outlineRowIsSelected(*pendingOutlineSelection_);
}

std::optional<ProcessIdentity> ProcessOutlineHost::selectionIdentityForStoreSync() {
    if (shouldDeferStoreSelectionSync()) return std::nullopt;
    return store_.selectedIdentity();
}

std::optional<ProcessIdentity> ProcessOutlineHost::selectionIdentityForReload() {
    clearResolvedPendingOutlineSelection();
    if (pendingOutlineSelection_ && outlineRowIsSelected(*pendingOutlineSelection_)) return pendingOutlineSelection_;
    return store_.selectedIdentity();
}

// The store selected another process: the tree follows, unless the user's own choice is still on its way to
// the store (then a later pass looks again) or the tree already shows the store's choice.
void ProcessOutlineHost::followStoreSelection(bool focusUnchanged) {
    if (view_ && shouldDeferStoreSelectionSync()) {
        pendingChanges_ |= Change::selection;
        return;
    }
    if (outlineSelectedIdentity() == store_.selectedIdentity()) return;
    syncOutlineSelection(false, focusUnchanged);
}

void ProcessOutlineHost::syncOutlineSelection(bool makeFirstResponder, bool scrollToVisible) {
    if (!view_) return;
    if (const auto identity = selectionIdentityForStoreSync()) {
        syncOutlineSelection(*identity, makeFirstResponder, scrollToVisible);
        return;
    }
    if (pendingOutlineSelection_ && outlineRowIsSelected(*pendingOutlineSelection_)) {
        refreshSelectionRows(view_->selectionModel()->selectedRows());
        return;
    }
    // Reported through the selection notice as an empty selection.
    view_->selectionModel()->clear();
    refreshAllVisibleRows();
}

void ProcessOutlineHost::syncOutlineSelection(const ProcessIdentity &identity, bool makeFirstResponder,
                                              bool scrollToVisible) {
    if (!view_) return;
    const QModelIndex index = shownIndex(identity);
    const QModelIndexList selected = view_->selectionModel()->selectedRows();
    if (!index.isValid()) {
        // Not shown (under a collapsed row, or gone): the tree shows no selection, the store keeps its own.
        if (!selected.isEmpty()) {
            {
                const SelectionPropagationGuard guard(suppressSelectionDepth_);
                view_->selectionModel()->clear();
            }
            refreshAllVisibleRows();
        }
        return;
    }
    if (selected.size() != 1 || selected.front() != index) {
        view_->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    if (scrollToVisible) {
        if (!index.parent().isValid() && index.row() == 0) {
            view_->scrollToTop();
        } else {
            view_->scrollTo(index);
        }
    }
    QModelIndexList rows = selected;
    rows.append(index);
    refreshSelectionRows(rows);
    if (makeFirstResponder && view_->window()) view_->setFocus(Qt::OtherFocusReason);
}

void ProcessOutlineHost::preserveOutlineSelectionFromStore() {
    if (!view_) return;
    if (shouldDeferStoreSelectionSync()) return;
    const auto identity = store_.selectedIdentity();
    if (identity && !outlineRowIsSelected(*identity)) {
        syncOutlineSelection(*identity, view_->hasFocus(), false);
        return;
    }
    dropStrayOutlineSelection();
}

// A row change (removal, collapse) can leave the view selecting a row the store did not choose, for instance
// the parent the view falls back to; the view then shows no selection and the store keeps its own.
void ProcessOutlineHost::dropStrayOutlineSelection() {
    const auto selected = outlineSelectedIdentity();
    if (!selected || selected == store_.selectedIdentity() || selected == pendingOutlineSelection_) return;
    {
        const SelectionPropagationGuard guard(suppressSelectionDepth_);
        view_->selectionModel()->clear();
    }
    refreshAllVisibleRows();
}

void ProcessOutlineHost::restoreSelectionAfterTreeMutation(const std::optional<ProcessIdentity> &previous) {
    if (!view_) return;
    if (previous && shownIndex(*previous).isValid()) {
        syncOutlineSelection(*previous, view_->hasFocus(), false);
        if (store_.selectedIdentity() == previous) pendingOutlineSelection_.reset();
        return;
    }
    preserveOutlineSelectionFromStore();
}

// Expansion -------------------------------------------------------------------------------------------------------

void ProcessOutlineHost::recordExpansion(const QModelIndex &index, bool expanded) {
    const OutlineProcessItem *item = model_->itemFromIndex(index);
    if (!item) return;
    if (isSearchResultShown()) {
        const QString &query = model_->appliedSnapshot()->context.searchQuery;
        if (query != searchCollapsedQuery_) {
            searchCollapsed_.clear();
            searchCollapsedQuery_ = query;
        }
        if (expanded) {
            searchCollapsed_.erase(item->identity);
        } else {
            searchCollapsed_.insert(item->identity);
        }
        return;
    }
    if (expanded) {
        expandedIdentities_.insert(item->identity);
    } else {
        expandedIdentities_.erase(item->identity);
    }
    store_.setExpandedIdentities(expandedIdentities_);
}

// Expansions the host makes itself (restoring, syncing from the store) are not the user's and are not recorded.
void ProcessOutlineHost::rowExpanded(const QModelIndex &index) {
    if (!isRestoringExpansion_) recordExpansion(index, true);
    OutlineProcessItem *item = model_->itemFromIndex(index);
    if (!item) return;
    if (!isRestoringExpansion_) adoptCurrentStructureIfUnchanged();
    if (!item->childrenLoaded) openOntoAppliedTree(*item);
    // Rows below that were expanded before come back expanded, and the store's selection shows again.
    if (!isRestoringExpansion_) {
        restoreExpansionBelow(item->children);
        preserveOutlineSelectionFromStore();
    }
}

void ProcessOutlineHost::rowCollapsed(const QModelIndex &index) {
    if (!isRestoringExpansion_) recordExpansion(index, false);
    // A collapsed row's children leave the model, so that only shown groups are patched.
    if (OutlineProcessItem *item = model_->itemFromIndex(index)) {
        {
            const SelectionPropagationGuard guard(suppressSelectionDepth_);
            model_->unloadChildren(*item);
        }
        if (!isRestoringExpansion_) dropStrayOutlineSelection();
    }
}

void ProcessOutlineHost::syncExpansionFromStore() {
    expandedIdentities_ = store_.expandedIdentities();
    showExpansion();
}

void ProcessOutlineHost::expandSubtree(const ProcessIdentity &root) {
    store_.expandSubtree(root);
    followStoreExpansion();
}

void ProcessOutlineHost::collapseSubtree(const ProcessIdentity &root) {
    store_.collapseSubtree(root);
    followStoreExpansion();
}

void ProcessOutlineHost::followStoreExpansion() {
    const bool storedChanged = store_.expandedIdentities() != expandedIdentities_;
    if (!isSearchResultShown()) {
        // Requests for a search are taken up once the search shows, and spent once the store has left it.
        if (core::SearchFilter::trimmed(store_.searchQuery()).isEmpty()) store_.consumeSearchSubtreeRequests();
        if (storedChanged) syncExpansionFromStore();
        return;
    }
    // A search result shows its own expansion; the stored one waits for the search to end.
    if (storedChanged) expandedIdentities_ = store_.expandedIdentities();
    const auto requests = store_.consumeSearchSubtreeRequests();
    if (requests.empty()) return;
    for (const auto &request : requests) applySearchSubtreeRequest(request);
    showExpansion();
}

// The subtree as the search shows it opens or closes: every row of it with children there.
void ProcessOutlineHost::applySearchSubtreeRequest(const core::ProcessStore::SearchSubtreeRequest &request) {
    const core::DisplayTreeSnapshot &shown = *model_->appliedSnapshot();
    if (shown.context.searchQuery != searchCollapsedQuery_) {
        searchCollapsed_.clear();
        searchCollapsedQuery_ = shown.context.searchQuery;
    }
    core::IdentitySet seen{request.root};
    core::IdentityList stack{request.root};
    while (!stack.empty()) {
        const ProcessIdentity row = stack.back();
        stack.pop_back();
        const core::IdentityList &children = shown.children(std::optional(row));
        if (children.empty()) continue;
        if (request.expand) {
            searchCollapsed_.erase(row);
        } else {
            searchCollapsed_.insert(row);
        }
        for (const ProcessIdentity &child : children) {
            if (seen.insert(child).second) stack.push_back(child);
        }
    }
}

void ProcessOutlineHost::showExpansion() {
    if (!view_) return;
    // Open rows that should not be are closed from the top: closing one takes every row below it out of the
    // model in one change. Closing deepest first would cost a change per row, and each change makes the
    // model walk every index the view keeps (one per open row) up to its root.
    std::vector<OutlineProcessItem *> closing;
    std::vector<OutlineProcessItem *> stack(model_->childrenOf(nullptr).begin(), model_->childrenOf(nullptr).end());
    while (!stack.empty()) {
        OutlineProcessItem *item = stack.back();
        stack.pop_back();
        if (!item->childrenLoaded || !item->attached) continue;
        if (!shouldShowExpanded(item->identity)) {
            closing.push_back(item);
            continue;
        }
        stack.insert(stack.end(), item->children.begin(), item->children.end());
    }
    if (!closing.empty()) {
        const SelectionPropagationGuard guard(suppressSelectionDepth_);
        isRestoringExpansion_ = true;
        view_->deferLayout();
        for (OutlineProcessItem *item : closing) {
            const QModelIndex index = model_->indexOf(item);
            if (view_->isExpanded(index)) {
                view_->collapse(index);  // unloads
            } else {
                model_->unloadChildren(*item);
            }
        }
        isRestoringExpansion_ = false;
        view_->doItemsLayout();
    }
    restoreExpansion();
    preserveOutlineSelectionFromStore();
}

bool ProcessOutlineHost::isSearchResultShown() const {
    const auto &applied = model_->appliedSnapshot();
    return applied && !core::SearchFilter::trimmed(applied->context.searchQuery).isEmpty();
}

bool ProcessOutlineHost::shouldShowExpanded(const ProcessIdentity &identity) const {
    if (!isSearchResultShown()) return expandedIdentities_.contains(identity);
    return model_->appliedSnapshot()->context.searchQuery != searchCollapsedQuery_ || !searchCollapsed_.contains(identity);
}

// A poll can give a collapsed row its first child (or take its last) without touching any shown row; the
// view hears of it here, after every new display tree, and a row the tree shows open (a stored open row, or
// any row of a search result) opens at once.
void ProcessOutlineHost::refreshExpandability() {
    const auto &current = store_.currentDisplayTreeSnapshot();
    if (!current) return;
    if (!model_->refreshExpandability()) return;
    // Only when its children can be shown as they are now.
    adoptCurrentStructureIfUnchanged();
    const auto &applied = model_->appliedSnapshot();
    if (applied && applied->revision == current->revision) restoreExpansion();
}

void ProcessOutlineHost::restoreExpansion() { restoreExpansionBelow(model_->childrenOf(nullptr)); }

// Polls that changed only figures (as far as the shown rows go) leave the applied snapshot behind, and with it
// the children of collapsed rows. After such a poll's figures and before a row is opened, the current snapshot
// becomes the applied one when every shown group is the same in both: the row opens onto its current children,
// and the older tree with its rows is let go instead of staying alive until the next structural change.
void ProcessOutlineHost::adoptCurrentStructureIfUnchanged() {
    const OutlineNesting &currentTree = model_->currentTree();
    const auto &current = currentTree.tree;
    const auto &applied = model_->appliedSnapshot();
    if (!current || !applied || current->revision == applied->revision) return;
    if (store_.hasPendingStructuralTreeDiff() || store_.isPointerOverTree() || hasDeferredReload_) return;
    if (!(current->context == applied->context) || current->roots != applied->roots) return;
    for (const auto &parent : model_->loadedParents()) {
        if (current->children(std::optional(parent)) != applied->children(std::optional(parent))) return;
    }
    appliedTreeRevision_ = current->revision;
    model_->setAppliedTree(currentTree);
    store_.restartTreeDiffAtCurrentSnapshot();
}

void ProcessOutlineHost::openOntoAppliedTree(OutlineProcessItem &item) {
    model_->loadChildren(item);
    const auto &current = store_.currentDisplayTreeSnapshot();
    const auto &applied = model_->appliedSnapshot();
    if (current && applied && current->revision != applied->revision) hasDeferredReload_ = true;
}

void ProcessOutlineHost::restoreExpansionBelow(const std::vector<OutlineProcessItem *> &start) {
    if (isRestoringExpansion_ || !view_) return;
    adoptCurrentStructureIfUnchanged();
    isRestoringExpansion_ = true;
    const SelectionPropagationGuard guard(suppressSelectionDepth_);
    // The view only notes each row opened and lays the tree out once, at the end; laid out per row, opening a
    // chain costs time in the square of its length.
    bool layoutDeferred = false;
    core::IdentitySet visited;
    std::vector<OutlineProcessItem *> stack(start.rbegin(), start.rend());
    while (!stack.empty()) {
        OutlineProcessItem *item = stack.back();
        stack.pop_back();
        if (!visited.insert(item->identity).second || !item->attached) continue;
        if (!shouldShowExpanded(item->identity)) continue;
        const QModelIndex index = model_->indexOf(item);
        // Opened onto the children of the applied snapshot, which a patch keeps in step with the store.
        if (!item->childrenLoaded && model_->appliedChildren(*item).empty()) continue;
        if (!view_->isExpanded(index)) {
            if (!std::exchange(layoutDeferred, true)) view_->deferLayout();
            view_->expand(index);
        }
        if (!item->childrenLoaded) openOntoAppliedTree(*item);
        stack.insert(stack.end(), item->children.rbegin(), item->children.rend());
    }
    // Laid out now, so that whoever reads the view's rows next (a screen reader among them) finds them.
    if (layoutDeferred) view_->doItemsLayout();
    isRestoringExpansion_ = false;
}

// Focus ------------------------------------------------------------------------------------------------------------

void ProcessOutlineHost::fulfillPendingTreeFocusIfNeeded() {
    if (!pendingTreeFocus_ || !view_) return;
    if (model_->rowCount() == 0) return;  // stays pending until there are rows
    syncOutlineSelection(true, false);
    view_->setFocus(Qt::OtherFocusReason);
    if (view_->hasFocus()) {
        pendingTreeFocus_ = false;
        return;
    }
    QTimer::singleShot(50, this, [this] {
        if (!pendingTreeFocus_ || !view_ || model_->rowCount() == 0) return;
        view_->setFocus(Qt::OtherFocusReason);
        if (view_->hasFocus()) pendingTreeFocus_ = false;
    });
}

}  // namespace quillmoor::appkit
