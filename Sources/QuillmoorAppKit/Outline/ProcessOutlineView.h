// The tree view of processes: paints each row's chrome (selection, spawn tint, stripes, hover) before its cells,
// sets rows in no deeper than leaves their names room (OutlineIndentation), carries the column header, reports
// keyboard focus to its host, routes the outline keys to its key handler and secondary clicks to its
// context-menu handler. The pointer and live scrolling are tracked by a TreeTrackingController over it.
#pragma once

#include <QPersistentModelIndex>
#include <QTreeView>

#include "Outline/OutlineIndentation.h"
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

    // How the view sets a row in: Qt's indentation while the name column leaves a usual name after it, otherwise
    // bounded (OutlineIndentation) with the row's level written in the indentation; bounded rows line up.
    struct RowIndentation {
        OutlineIndentation::Row row;
        int level = 0;  // the row's true level, roots 1
    };
    RowIndentation rowIndentation(const QModelIndex &index) const;
    // The indentation's geometry for the name column as it is now.
    OutlineIndentation indentationGeometry() const;
    // A name cell begins after the row's indentation as this view bounds it.
    QRect visualRect(const QModelIndex &index) const override;
    // Where the row's disclosure triangle is drawn and answers the pointer, in viewport coordinates.
    QRect disclosureRect(const QModelIndex &index) const;
    // What the rows in view need in the name column as this view sets them in (a double click on the name
    // column's edge sizes it so); Qt would add each row's full depth.
    int sizeHintForColumn(int column) const override;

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
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void drawRow(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void drawBranches(QPainter *painter, const QRect &rect, const QModelIndex &index) const override;
    void updateGeometries() override;
    void scrollContentsBy(int dx, int dy) override;

private:
    // Where a pointer event lands. Qt looks for a row's disclosure triangle at the row's full depth; in the
    // name column of a row set in less deeply, the triangle is elsewhere, so Qt's search is passed by.
    enum class PointerTarget {
        anyRow,            // Qt's own handling
        boundedName,       // the name column of a bounded row, off its triangle
        boundedDisclosure  // the triangle of a bounded row
    };
    PointerTarget pointerTarget(const QPoint &position, QModelIndex *row) const;
    int treeColumn() const;
    // The name column's part of the row in `row`.
    QRect nameSection(const QRect &row) const;
    // The indentation's and the name cell's rectangles in the name column `section` of a row.
    std::pair<QRect, QRect> splitNameSection(const QRect &section, int steps) const;
    // What a name cell needs to show the start of a name, and a usual name whole (as last measured).
    std::pair<int, int> nameWidths() const;
    void logHeaderGeometry(const char *reason) const;
    // Selection, spawn tint, stripe and hover of the row in `rowRect`, across the whole width.
    void paintRowChrome(QPainter &painter, const QRect &rowRect, const QModelIndex &index) const;
    // The name column of a bounded row: its indentation with the level mark, and its name cell.
    void drawBoundedName(QPainter &painter, const QStyleOptionViewItem &option, const QModelIndex &index,
                         const RowIndentation &indentation) const;
    // The true level of a bounded row, in its indentation before its triangle.
    void paintLevelMark(QPainter &painter, const QRect &branches, const QModelIndex &index, int level) const;

    ProcessOutlineKeyHandling *keyHandler_ = nullptr;
    ProcessOutlineContextMenuHandling *contextMenuHandler_ = nullptr;
    bool zebraStriping_ = false;
    // Set while Qt draws a bounded row's other columns: its own name column is drawn apart.
    mutable bool drawingBoundedRow_ = false;
    // What a name needs to show its start and to show whole, for the font and the gutter they were measured with.
    mutable struct {
        QFont font;
        bool gutter = false;
        int start = -1;
        int usual = -1;
    } nameWidths_;
    // The row a primary press went down on; it is the selected one once the button is up, even when the press
    // only opened or closed it (Qt's own handling does not select on a disclosure triangle).
    QPersistentModelIndex pressedRow_;
};

}  // namespace quillmoor::appkit
