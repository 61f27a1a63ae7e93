// What a toolbar chip or the reorder pill shows, and how the shared chip shape is measured and painted.
#pragma once

#include <QColor>
#include <QFont>
#include <QSize>
#include <QString>

class QPainter;
class QPainterPath;
class QRectF;
class QWidget;

namespace quillmoor::design {

class TextLookup;

struct ChipContent {
    enum class Shape { roundedRect, capsule };

    QString leadingSymbol;
    QString text;
    QString trailingSymbol; // empty: none
    QColor foreground;
    QColor background;
    QColor border;
    QColor trailingColor;
    Shape shape = Shape::roundedRect;

    bool operator==(const ChipContent &) const = default;
};

// Which symbol and text each chip shows. `designTexts` holds the design module's own keys, `appTexts` the
// application's.
namespace ChipContents {
ChipContent frozen(qint64 pendingCount, const TextLookup &designTexts);
ChipContent snapshot(const QString &snapshotName, qint64 spawnedCount, qint64 endedCount, const TextLookup &appTexts);
ChipContent subtreeFocus(const QString &processName);
ChipContent reorderHold(const TextLookup &designTexts);
// The caller's colours on a content.
ChipContent colored(ChipContent content, QColor foreground, QColor background, QColor border);
} // namespace ChipContents

namespace ChipLayout {
inline constexpr int height = 18;
inline constexpr int horizontalPadding = 8; // SpaceTokens.s3, leading and trailing only
inline constexpr int spacing = 4;           // SpaceTokens.s2

// Symbols take the size of the text around them.
int symbolSize(const QFont &font);
// Chip texts use the monospaced micro type of the widget's font.
QFont font(const QWidget *widget);
QSize sizeHint(const ChipContent &content, const QFont &font);
// Only the text may shrink (elided); padding and symbols stay.
QSize minimumSize(const ChipContent &content, const QFont &font);
QPainterPath outline(const QRectF &rect, ChipContent::Shape shape);
// The text is elided when the rectangle is narrower than the content; it never wraps.
void paint(QPainter &painter, const QRectF &rect, const ChipContent &content, const QFont &font,
           qreal devicePixelRatio);
} // namespace ChipLayout

} // namespace quillmoor::design
