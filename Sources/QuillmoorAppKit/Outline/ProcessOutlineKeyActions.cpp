/*
 * Carries out what keys and double clicks ask of the outline, on the one selected or clicked row.
 * Each key action reads the selection afresh, then either changes the view itself (moving, or
 * opening and closing one row) or passes the row's identity or summary on to the host, store or
 * session. The session is held weakly: actions that need it do nothing once it is gone. The host
 * and store are plain references and must stay alive as long as this object is used.
 */
#include "Outline/ProcessOutlineKeyActions.h"

#include "Control/ProcessTreeActionPolicy.h"
#include "Outline/ProcessOutlineHost.h"

namespace quillmoor::appkit {

ProcessOutlineKeyActions::ProcessOutlineKeyActions(ProcessOutlineHost &host, core::ProcessStore &store,
                                                   ProcessTreeSession &session)
    : QObject(&host), host_(host), store_(store), session_(&session) {}

// Null when there is no view, no selection model or no selected row, so callers have to check
// before using the item.
OutlineProcessItem *ProcessOutlineKeyActions::selectedItem() const {
    ProcessOutlineView *view = host_.view();
    if (!view || !view->selectionModel()) return nullptr;
    const QModelIndexList rows = view->selectionModel()->selectedRows();
    return rows.isEmpty() ? nullptr : host_.model()->itemFromIndex(rows.front());
}

void ProcessOutlineKeyActions::takeKeyboardFocus() {
    if (ProcessOutlineView *view = host_.view(); view && view->window()) view->setFocus(Qt::OtherFocusReason);
}

// Only the sign of delta counts: 3 moves one row, just as 1 does.
void ProcessOutlineKeyActions::moveSelection(int delta) {
    ProcessOutlineView *view = host_.view();
    ProcessTreeModel *model = host_.model();
    if (!view || model->rowCount() == 0) return;
    const QModelIndexList selected = view->selectionModel()->selectedRows();
    QModelIndex target;
    if (!selected.isEmpty()) {
        // These calls step through the rows as shown, so the children of a closed row are skipped.
        const QModelIndex next = delta < 0 ? view->indexAbove(selected.front()) : view->indexBelow(selected.front());
        target = next.isValid() ? next : selected.front();  // clamped at either end
    } else if (delta > 0) {
        target = model->index(0, 0);
    } else {
        // The last shown row: the last root, then down through its last children while they are open.
        target = model->index(model->rowCount() - 1, 0);
        // With roots A and B, where B is open over C and D and D is closed, this goes from B to D
        // and stops. The row count check matters because an open row without children would
        // otherwise ask for row -1 and lose the target.
        while (view->isExpanded(target) && model->rowCount(target) > 0) {
            target = model->index(model->rowCount(target) - 1, 0, target);
        }
    }
    // Whole rows must be selected, because selectedRows() reports only rows selected in full.
    view->selectionModel()->setCurrentIndex(target.siblingAtColumn(0),
                                            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    if (!target.parent().isValid() && target.row() == 0) {
        view->scrollToTop();
    } else {
        view->scrollTo(target);
    }
    takeKeyboardFocus();
}

void ProcessOutlineKeyActions::toggleExpansionOfSelectedRow() {
    ProcessOutlineView *view = host_.view();
    const QModelIndex index = host_.model()->indexOf(selectedItem());
    if (!view || !index.isValid() || !host_.model()->hasChildren(index)) return;
    view->setExpanded(index, !view->isExpanded(index));
}

void ProcessOutlineKeyActions::expandSelectedRow() {
    ProcessOutlineView *view = host_.view();
    const QModelIndex index = host_.model()->indexOf(selectedItem());
    // On a row that is already open nothing happens; the selection does not step into its
    // children.
    if (view && index.isValid() && host_.model()->hasChildren(index) && !view->isExpanded(index)) view->expand(index);
}

void ProcessOutlineKeyActions::collapseSelectedRow() {
    ProcessOutlineView *view = host_.view();
    const OutlineProcessItem *item = selectedItem();
    if (!view || !item) return;
    const QModelIndex index = host_.model()->indexOf(item);
    // The first press closes an open row; on a closed row or a leaf the press moves the selection
    // to the parent instead.
    if (view->isExpanded(index)) {
        view->collapse(index);
        return;
    }
    // A row without a visible parent in the store keeps the selection.
    const auto parent = store_.visibleParentIdentity(item->identity);
    if (!parent) return;
    // Selecting the row reports it to the store like any selection the user makes.
    host_.syncOutlineSelection(*parent, true, true);
}

void ProcessOutlineKeyActions::expandSubtreeOfSelectedRow() {
    ProcessTreeSession *session = session_.data();
    const OutlineProcessItem *item = selectedItem();
    if (!session || !item) return;
    const core::ProcessSummary &summary = host_.model()->summaryOf(*item);
    const auto availability =
        core::ProcessTreeActionPolicy::availability(summary, session->processActionContext(summary));
    // The policy can refuse the expansion, and then the keyboard focus is left alone too.
    if (!availability.isEnabled(core::ProcessContextAction::expandSubtree)) return;
    // A copy of the identity is passed, so it stays valid even if the item goes away during the
    // call.
    host_.expandSubtree(core::ProcessIdentity(item->identity));
    takeKeyboardFocus();
}

void ProcessOutlineKeyActions::collapseSubtreeOfSelectedRow() {
    const OutlineProcessItem *item = selectedItem();
    if (!item) return;
    // Rows the store no longer lists as expanded close without reporting selection changes.
    host_.collapseSubtree(core::ProcessIdentity(item->identity));
    takeKeyboardFocus();
}

void ProcessOutlineKeyActions::clearSubtreeFocus() {
    // With no subtree focused the key changes nothing, not even the keyboard focus.
    if (!store_.focusedIdentity()) return;
    if (ProcessTreeSession *session = session_.data()) session->exitSubtreeFocus();
    takeKeyboardFocus();
}

void ProcessOutlineKeyActions::quitSelectedProcess() {
    const OutlineProcessItem *item = selectedItem();
    ProcessTreeSession *session = session_.data();
    if (!item || !session) return;
    // The session checks the policy, confirms and signals; the item's own summary names the process.
    session->performProcessAction(core::ProcessContextAction::quit, host_.model()->summaryOf(*item));
}

void ProcessOutlineKeyActions::enterSubtreeFocusFromDoubleClick(const QModelIndex &clicked) {
    // The click may land in any column; the item is looked up through column 0 of its row.
    const OutlineProcessItem *item = host_.model()->itemFromIndex(clicked.siblingAtColumn(0));
    ProcessTreeSession *session = session_.data();
    if (!item || !session) return;
    // The row's own identity, never another process that holds the same pid now.
    const core::ProcessIdentity identity = item->identity;
    store_.enterSubtreeFocus(identity);
    session->selectProcess(identity);
    // The update pass that follows reloads the tree around the new focus.
}

}  // namespace quillmoor::appkit
