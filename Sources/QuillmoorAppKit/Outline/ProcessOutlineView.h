// The tree view of processes: paints each row's chrome (selection, spawn tint, stripes, hover) before its cells,
// carries the column header, reports keyboard focus to its host, routes the outline keys to its key handler
// and secondary clicks to its context-menu handler. The pointer and live scrolling are tracked by a
// TreeTrackingController over it.
#pragma once

#include <QTreeView>

#include "Outline/ProcessOutlineContextMenuHandling.h"
#include "Outline/ProcessOutlineKeyHandling.h"

namespace quillmoor::appkit {
class ProcessHeaderView;
}

namespace quillmoor::appkit {

class ProcessOutlineView final : public QTreeView {
    Q_OBJECT

public:
    explicit ProcessOutlineView(QWidget *parent = nullptr);
    ~ProcessOutlineView() override;

    // Not owned; whoever sets a handler clears it before it goes away.
    void setKeyHandler(ProcessOutlineKeyHandling *handler) { keyHandler_ = handler; }
    ProcessOutlineKeyHandling *keyHandler() const { return keyHandler_; }
    void setContextMenuHandler(ProcessOutlineContextMenuHandling *handler) { contextMenuHandler_ = handler; }

    ProcessHeaderView *processHeader() const;
    // Stripes are painted by the row chrome, never by Qt's alternating colours.
    void setZebraStriping(bool striping);
    bool zebraStriping() const { return zebraStriping_; }

signals:
    void firstResponderChanged(bool focused);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void drawRow(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    ProcessOutlineKeyHandling *keyHandler_ = nullptr;
    ProcessOutlineContextMenuHandling *contextMenuHandler_ = nullptr;
    bool zebraStriping_ = false;
};

}  // namespace quillmoor::appkit
