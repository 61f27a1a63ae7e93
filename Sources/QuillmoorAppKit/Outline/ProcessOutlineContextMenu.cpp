#include "Outline/ProcessOutlineContextMenu.h"

#include <QMenu>

#include "Outline/ProcessContextMenuBuilder.h"
#include "Outline/ProcessOutlineHost.h"

namespace quillmoor::appkit {

ProcessOutlineContextMenu::ProcessOutlineContextMenu(ProcessOutlineHost &host, core::ProcessStore &store,
                                                     ProcessTreeSession &session)
    : QObject(&host), host_(host), store_(store), session_(&session) {}

QMenu *ProcessOutlineContextMenu::outlineContextMenu(QTreeView &outline, const QModelIndex &index) {
    ProcessTreeSession *session = session_.data();
    const OutlineProcessItem *item = host_.model()->itemFromIndex(index.siblingAtColumn(0));
    if (!session || !item) return nullptr;
    // The clicked row becomes the only selected one (left alone when it already is).
    const QModelIndex row = index.siblingAtColumn(0);
    const QModelIndexList selected = outline.selectionModel()->selectedRows();
    if (selected.size() != 1 || selected.front() != row) {
        outline.selectionModel()->setCurrentIndex(row, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    // A copy: the item's summary is refreshed by later polls while the menu is open.
    const core::ProcessSummary summary = host_.model()->summaryOf(*item);
    const auto sections = ProcessContextMenuBuilder::sections(summary, session->processActionContext(summary));
    QPointer<ProcessOutlineContextMenu> self(this);
    return ProcessContextMenuBuilder::buildMenu(sections, [self, summary](core::ProcessContextAction action) {
        if (self) self->handleContextMenuAction(action, summary);
    });
}

void ProcessOutlineContextMenu::handleContextMenuAction(core::ProcessContextAction action,
                                                        const core::ProcessSummary &summary) {
    ProcessTreeSession *session = session_.data();
    if (!session) return;
    session->performProcessAction(action, summary);
    ProcessOutlineView *view = host_.view();
    if (!view) return;
    switch (action) {
    case core::ProcessContextAction::expandSubtree:
    case core::ProcessContextAction::collapseSubtree:
        host_.syncExpansionFromStore();
        host_.refreshAllVisibleRows();
        if (view->window()) view->setFocus(Qt::OtherFocusReason);
        return;
    default:
        // Focus and every other action reach the tree through the update pass.
        return;
    }
}

}  // namespace quillmoor::appkit
