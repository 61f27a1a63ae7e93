// Paints the name column from a NameCellContent: status dot, new-process mark, pin, icon, CPU sparkline,
// name, subprocess count and restricted mark. Ended rows are faded and struck through.
#pragma once

#include <QStyledItemDelegate>

namespace quillmoor::appkit {

class ProcessIconCache;
struct NameCellContent;
struct NameCellLayout;

class ProcessNameCellDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    // Without a cache the shared one is used. Icons that finish loading repaint the parent view's rows.
    explicit ProcessNameCellDelegate(QObject *parent = nullptr, ProcessIconCache *icons = nullptr);

    void setRowHeight(int height) { rowHeight_ = height; }
    int rowHeight() const { return rowHeight_; }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;

    static NameCellContent content(const QModelIndex &index);
    static NameCellLayout layout(const QStyleOptionViewItem &option, const NameCellContent &content);
    // What a name cell (after the tree's indentation) of a row without children needs to show `name` whole in
    // the selected row's weight, with or without the activity gutter, under a view whose font is `base`.
    static int widthToShow(const QString &name, const QFont &base, bool activityGutterEnabled);
    // What a name cell needs to show a usual name of sixteen letters ("systemd-journald") whole.
    static int widthToShowUsualName(const QFont &base, bool activityGutterEnabled);
    // The narrowest name cell (after the indentation) in which any row still shows the start of its name, as
    // many letters as `nameStartLetters` average ones, and the ellipsis, beside a subprocess count of three digits.
    static constexpr int nameStartLetters = 8;
    static int leastWidthShowingNameStart(const QFont &base, bool activityGutterEnabled);
    // The name as a cell `width` pixels wide shows it in `font`.
    static QString shownName(const QString &name, const QFont &font, int width);
    // The tooltip for a point in the cell: the count's, the marks' names, else the process name.
    static QString toolTipAt(const QPointF &point, const QStyleOptionViewItem &option, const NameCellContent &content);

private:
    ProcessIconCache *icons_;
    int rowHeight_ = 26;
};

}  // namespace quillmoor::appkit
