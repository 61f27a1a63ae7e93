// The outline's context menu: selects the clicked row, builds the menu for that row's own process and,
// once an item is chosen, performs it through the session and brings the outline's rows up to date.
#pragma once

#include <QObject>
#include <QPointer>

#include "Outline/ProcessOutlineContextMenuHandling.h"
#include "Outline/ProcessTreeSession.h"
#include "Store/ProcessStore.h"

namespace quillmoor::appkit {

class ProcessOutlineHost;

class ProcessOutlineContextMenu final : public QObject, public ProcessOutlineContextMenuHandling {
    Q_OBJECT
public:
    // A child of the host.
    ProcessOutlineContextMenu(ProcessOutlineHost &host, core::ProcessStore &store, ProcessTreeSession &session);

    QMenu *outlineContextMenu(QTreeView &outline, const QModelIndex &index) override;
    void handleContextMenuAction(core::ProcessContextAction action, const core::ProcessSummary &summary);

private:
    ProcessOutlineHost &host_;
    core::ProcessStore &store_;
    QPointer<ProcessTreeSession> session_;
};

}  // namespace quillmoor::appkit
