// What the outline's keys do to the selected row, the store and the session.
#include "Outline/ProcessOutlineHost.h"

namespace quillmoor::appkit {

// Only the sign of delta counts: -3 goes up one shown row, while 0 or 5 goes down one. With no row
// selected, either direction takes the first row.
void ProcessOutlineHost::moveSelection(int delta) {
    if (!view_) return;
    const QModelIndex current = view_->selectionModel()->selectedRows().value(0);
    QModelIndex next;
    if (!current.isValid()) {
        next = model_->index(0, 0);
    } else {
        next = delta < 0 ? view_->indexAbove(current) : view_->indexBelow(current);
    }
    // Past the first or last shown row, or in an empty tree, there is no target and the selection
    // stays.
    if (!next.isValid()) return;
    view_->selectionModel()->setCurrentIndex(next.siblingAtColumn(0),
                                             QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    view_->scrollTo(next);
}

void ProcessOutlineHost::toggleExpansionOfSelectedRow() {
    if (!view_) return;
    const QModelIndex index = model_->indexOf(selectedItem());
    if (!index.isValid()) return;
    view_->setExpanded(index, !view_->isExpanded(index));
}

void ProcessOutlineHost::expandSelectedRow() {
    const QModelIndex index = model_->indexOf(selectedItem());
    if (view_ && index.isValid()) view_->expand(index);
}

// Collapsing records only this row as closed; rows below keep their recorded expansion, so
// rowExpanded can bring them back open later.
void ProcessOutlineHost::collapseSelectedRow() {
    const QModelIndex index = model_->indexOf(selectedItem());
    if (view_ && index.isValid()) view_->collapse(index);
}

// Changes the store, not the view: followStoreExpansion carries the result to the rows, from the
// stored set or, during a search, from the subtree requests.
void ProcessOutlineHost::expandSubtreeOfSelectedRow() {
    if (const auto identity = outlineSelectedIdentity()) store_.expandSubtree(*identity);
}

void ProcessOutlineHost::collapseSubtreeOfSelectedRow() {
    if (const auto identity = outlineSelectedIdentity()) store_.collapseSubtree(*identity);
}

void ProcessOutlineHost::clearSubtreeFocus() {
    if (ProcessTreeSession *session = session_.data()) session->exitSubtreeFocus();
}

void ProcessOutlineHost::quitSelectedProcess() {
    const OutlineProcessItem *item = selectedItem();
    ProcessTreeSession *session = session_.data();
    // The action needs both a selected row and a live session; otherwise the key does nothing.
    if (!item || !session) return;
    session->performProcessAction(core::ProcessContextAction::quit, model_->summaryOf(*item));
}

}  // namespace quillmoor::appkit
