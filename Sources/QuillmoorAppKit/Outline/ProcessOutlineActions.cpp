/*
 * Hands the host's view one key handler and one menu handler, and routes double clicks to the key
 * handler.
 */
#include "Outline/ProcessOutlineActions.h"

#include "Outline/ProcessOutlineKeyActions.h"
#include "Outline/ProcessOutlineContextMenu.h"
#include "Outline/ProcessOutlineHost.h"

namespace quillmoor::appkit {

void attachProcessOutlineActions(ProcessOutlineHost &host, core::ProcessStore &store, ProcessTreeSession &session) {
    // The view must exist by now; the host's constructor creates it before calling here.
    ProcessOutlineView *view = host.view();
    auto *keys = new ProcessOutlineKeyActions(host, store, session);
    auto *menu = new ProcessOutlineContextMenu(host, store, session);
    view->setKeyHandler(keys);
    view->setContextMenuHandler(menu);
    // A double click focuses the row's subtree instead of opening the row.
    view->setExpandsOnDoubleClick(false);
    // As the connection's context object, the key handler ends it when destroyed, so the captured
    // pointer never dangles.
    QObject::connect(view, &QAbstractItemView::doubleClicked, keys,
                     [keys](const QModelIndex &index) { keys->enterSubtreeFocusFromDoubleClick(index); });
}

}  // namespace quillmoor::appkit
