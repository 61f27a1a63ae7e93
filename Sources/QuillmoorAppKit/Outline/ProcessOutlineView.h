// The tree view of processes: paints each row's chrome (selection, spawn tint, stripes, hover) before its cells,
// carries the column header, reports keyboard focus to its host, routes the outline keys to its key handler
// and secondary clicks to its context-menu handler. The pointer and live scrolling are tracked by a
// TreeTrackingController over it.
#pragma once

#include <QPersistentModelIndex>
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
    // Each level of the tree sets its rows this much further in: room for the disclosure triangle, and no
    // more, so that names deep in the tree keep their room beside the figures.
    static constexpr int indentationPerLevel = 16;

    explicit ProcessOutlineView(QWidget *parent = nullptr);
    ~ProcessOutlineView() override;

    // Not owned; whoever sets a handler clears it before it goes away.
    void setKeyHandler(ProcessOutlineKeyHandling *handler) { keyHandler_ = handler; }
    ProcessOutlineKeyHandling *keyHandler() const { return keyHandler_; }
    void setContextMenuHandler(ProcessOutlineContextMenuHandling *handler) { contextMenuHandler_ = handler; }

    ProcessHeaderView *processHeader() const;
    // Where the shown part of the rows begins, in content coordinates.
    QPoint contentOffset() const { return {horizontalOffset(), verticalOffset()}; }
    // The rows start right under a shown header: a top viewport margin that has drifted from the header's
    // height by more than half a pixel is set back (and reported to the header diagnostics).
    void configureContentInsets();
    // The height the rows leave free above them for the header: none while it is hidden.
    int shownHeaderHeight() const;
    // Stripes are painted by the row chrome, never by Qt's alternating colours.
    void setZebraStriping(bool striping);
    bool zebraStriping() const { return zebraStriping_; }

    void dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight,
                     const QList<int> &roles = QList<int>()) override;
    // Until the next layout, rows opened or closed are only noted: many of them cost one layout.
    void deferLayout() { scheduleDelayedItemsLayout(); }

signals:
    void firstResponderChanged(bool focused);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void drawRow(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void drawBranches(QPainter *painter, const QRect &rect, const QModelIndex &index) const override;
    void updateGeometries() override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void logHeaderGeometry(const char *reason) const;
    // Selection, spawn tint, stripe and hover of the row in `rowRect`, across the whole width.
    void paintRowChrome(QPainter &painter, const QRect &rowRect, const QModelIndex &index) const;
    // The true level of a row listed under an ancestor, in the indentation before it.
    void paintDeepLevelMark(QPainter &painter, const QRect &branches, const QModelIndex &index) const;

    ProcessOutlineKeyHandling *keyHandler_ = nullptr;
    ProcessOutlineContextMenuHandling *contextMenuHandler_ = nullptr;
    bool zebraStriping_ = false;
    // The row a primary press went down on; it is the selected one once the button is up, even when the press
    // only opened or closed it (Qt's own handling does not select on a disclosure triangle).
    QPersistentModelIndex pressedRow_;
};

}  // namespace quillmoor::appkit
