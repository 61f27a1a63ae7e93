// The outline's column header: a click sorts, a drag reorders (the name column stays first), the context
// menu shows, hides and resets columns, a resize keeps each column within its limits. It knows nothing of
// the store or the session: it reports through its signals, and asks its column menu's entries of a provider.
#pragma once

#include <QHeaderView>
#include <QHash>
#include <QSet>
#include <QStringList>

#include <functional>
#include <vector>

#include "Model/TreeSortMode.h"
#include "Outline/Cells/ProcessColumnLayout.h"
#include "Outline/OutlineIndentation.h"

class QMenu;

// Beside the column enum, where QHash looks for it.
namespace quillmoor::core {
inline size_t qHash(ProcessColumn column, size_t seed = 0) noexcept { return ::qHash(static_cast<int>(column), seed); }
}  // namespace quillmoor::core

namespace quillmoor::appkit {

class ProcessHeaderView final : public QHeaderView {
    Q_OBJECT
public:
    static constexpr int headerHeight = 24;
    // A press this close to a section's right edge resizes rather than sorts.
    static constexpr int resizeZone = 3;

    explicit ProcessHeaderView(QWidget *parent = nullptr);

    // The column menu's entries, asked for each time the menu opens; none: no menu.
    std::function<std::vector<ColumnMenuEntry>()> columnMenuProvider;

    // Installs `columns` (name first) as the visible sections in that order and hides the rest. Every column
    // but name comes back at its default width; name takes the width the others leave (see below).
    void applyColumns(const std::vector<ProcessColumn> &columns);
    // A column's width when it is installed: what its title with a sort arrow and a wide figure need in this
    // header's font, within the column's limits.
    int defaultWidth(ProcessColumn column) const;
    // Wide enough for every shown column, the name column at its table width.
    QSize sizeHint() const override;
    // The narrowest a column gives way to when the name needs room: what its wide figure and its title as it
    // stands (with the sort arrow on the sorted column) need, within its limits and never wider than its default.
    int compactWidth(ProcessColumn column) const;
    // The narrowest the name column is made to follow the width, unless it gives way before scrolling (below):
    // a name of sixteen letters two levels down reads whole beside the activity gutter when that is shown, and
    // every shown row keeps its name's start (leastNameWidth), within the column's limits.
    int usableNameWidth() const;
    // The narrowest the name column ever is, even when the user sized it: every row the tree shows keeps the
    // start of its name and an ellipsis after its indentation, which the view bounds (OutlineIndentation), and
    // so no wider than a name's start and a few levels, whatever the tree's depth; within the column's limits.
    int leastNameWidth() const;
    // What the name column asks of the other columns while it follows the width: its usable width, or room to
    // set the deepest shown row in fully beside a usual name. The others give way for it down to their compact
    // widths, no further.
    int wantedNameWidth() const;
    // How far below the roots the deepest row the tree shows lies (0: only roots), as last counted.
    int deepestShownLevel() const { return deepestShownLevel_; }
    // The indentation steps that hold the widest level mark the tree shows (OutlineIndentation::markSteps): a
    // nested row's beside its triangle, or a row's listed under an ancestor, which has none. Every row the
    // view sets in less than its depth takes this many steps at least, so that such rows line up.
    int levelMarkSteps() const;
    // Whether the name cells show the activity gutter; refits the name column when that changes.
    void setActivityGutterEnabled(bool enabled);
    bool activityGutterEnabled() const { return activityGutterEnabled_; }
    // Until the user sizes it, the name column takes what the other columns leave of the header's width,
    // within its limits. When that is less than what it wants, the other columns give way first, down to
    // their compact widths; only when they and a usable name (or the least, where the name gives way before
    // scrolling) need more than the view has is the header wider than the view, which then scrolls sideways.
    bool nameFollowsWidth() const { return nameFollowsWidth_; }
    // Whether the name column, once the others are at their compact widths, gives way below its usable width,
    // down to its least, before the view scrolls sideways. Off, it keeps a usable name and the view scrolls:
    // the main window's tree can take room from the panes beside it. A snapshot window's inspector never gives
    // up its minimum width, and at the window's default size its tree holds a usable name beside whole figure
    // columns only while no vertical scroll bar takes its share.
    void setNameGivesWayBeforeScrolling(bool givesWay);
    // Counts the levels the tree shows and gives the name column its width now; the header does so on its own
    // resizes, its view whenever it lays its rows out.
    void fitNameColumn();
    // Where the section's title is drawn, in the header's own coordinates; empty for a hidden section.
    QRect titleRect(int logicalIndex) const;
    // The title as drawn in `width` pixels: shortened at its end, keeping a sort arrow when it has one.
    static QString fittedTitle(const QString &title, const QFontMetrics &metrics, int width);
    // The identifiers of the shown sections in display order, without "name".
    QStringList persistedColumnOrder() const;
    std::vector<ProcessColumn> visibleColumns() const;

    // Titles with the sort arrow; returns whether any title changed (and then repaints once).
    bool updateTitles(core::TreeSortMode sortMode, core::TreeSortDirection direction, const QLocale &locale = QLocale());
    QString title(ProcessColumn column) const { return titles_.value(column); }
    // The title as the section draws it at its present width.
    QString shownTitle(ProcessColumn column) const;

    // The column menu for the current provider; null when there is no provider or it gives no entries.
    QMenu *buildColumnMenu(QWidget *parent) const;

signals:
    // A title changed (the sort arrow moved); section sizes report through sectionResized.
    void titlesChanged();
    // A click on a column's title (not on its resize edge, and not a drag).
    void columnClicked(quillmoor::appkit::ProcessColumn column);
    // The user dragged columns into a new order.
    void columnsReordered();
    // The column menu's item for this identifier was chosen.
    void columnVisibilityToggleRequested(const QString &identifier);
    // The column menu's reset item was chosen.
    void columnsResetRequested();

protected:
    void initStyleOptionForIndex(QStyleOptionHeader *option, int logicalIndex) const override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    bool viewportEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;
    // The tree lays its header out whenever it lays its rows out (rows opened, closed, inserted, removed).
    void updateGeometries() override;

private:
    void enforceWidthLimits(int logicalIndex, int oldSize, int newSize);
    void keepNameFirst(int logicalIndex, int oldVisualIndex, int newVisualIndex);
    int roomForColumns() const;
    // fitNameColumn with the levels as last counted.
    void fitColumns();
    struct ShownDepth {
        int level = 0;
        int trueLevelBound = 1;
        bool operator==(const ShownDepth &) const = default;
    };
    ShownDepth countDeepestShownLevel() const;
    // How the view sets rows in, for a name column `columnWidth` wide.
    OutlineIndentation indentation(int columnWidth) const;
    // What `title` needs as the column's title in this header's font, with the section's margins.
    int titleWidth(ProcessColumn column, const QString &title) const;
    // After a change of font: every column the user has not sized takes its default width in the new font.
    void refitToFont();
    int titleRoom(int sectionWidth) const;
    // The cells are drawn in the tree's font, which need not be the header's.
    QFont cellFont() const;
    std::vector<int> visualOrder() const;
    std::vector<int> sectionSizes() const;

    QHash<ProcessColumn, QString> titles_;
    // Each shown column's width before any giving way: its default, or what the user made it.
    QHash<int, int> preferredWidths_;
    // The columns (logical indexes) the user has sized since they were last applied.
    QSet<int> userSized_;
    bool adjusting_ = false;
    bool nameFollowsWidth_ = true;
    bool nameGivesWayBeforeScrolling_ = false;
    int userNameWidth_ = 0;
    int deepestShownLevel_ = 0;
    // A level no shown row lies below (roots: 1), as last counted: what the widest level mark says.
    int deepestTrueLevelBound_ = 1;
    // levelMarkSteps for the levels, the font and the indentation it was worked out for.
    mutable struct {
        int deepest = -1;
        int bound = -1;
        int step = -1;
        QFont font;
        int steps = 1;
    } markSteps_;
    bool countingLevels_ = false;
    bool activityGutterEnabled_ = false;
    // The press that may become a click: the pressed column and the header's shape at that moment.
    struct Press {
        int logicalIndex = -1;
        std::vector<int> order;
        std::vector<int> sizes;
    };
    std::optional<Press> press_;
};

}  // namespace quillmoor::appkit
