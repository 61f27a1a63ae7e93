// What the outline's keys and double click do: move the selection, open and close rows and subtrees, leave
// the subtree focus and quit the selected process. Every action names the row's own process identity.
#pragma once

#include <QObject>
#include <QPointer>

#include "Outline/ProcessOutlineKeyHandling.h"
#include "Outline/ProcessTreeSession.h"
#include "Store/ProcessStore.h"

class QModelIndex;

namespace quillmoor::appkit {

class ProcessOutlineHost;
struct OutlineProcessItem;

class ProcessOutlineKeyActions final : public QObject, public ProcessOutlineKeyHandling {
    Q_OBJECT
public:
    // A child of the host; the host's view must exist.
    ProcessOutlineKeyActions(ProcessOutlineHost &host, core::ProcessStore &store, ProcessTreeSession &session);

    void moveSelection(int delta) override;
    void toggleExpansionOfSelectedRow() override;
    void expandSelectedRow() override;
    void expandSubtreeOfSelectedRow() override;
    void collapseSubtreeOfSelectedRow() override;
    void collapseSelectedRow() override;
    void clearSubtreeFocus() override;
    void quitSelectedProcess() override;

    // The double click: focus the subtree of the clicked row's own process.
    void enterSubtreeFocusFromDoubleClick(const QModelIndex &clicked);

private:
    OutlineProcessItem *selectedItem() const;
    void takeKeyboardFocus();

    ProcessOutlineHost &host_;
    core::ProcessStore &store_;
    QPointer<ProcessTreeSession> session_;
};

}  // namespace quillmoor::appkit
