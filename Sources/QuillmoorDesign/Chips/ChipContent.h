// What a toolbar chip or the reorder pill shows, and how the shared chip shape is measured and painted.
#pragma once

#include <QColor>
#include <QFont>
#include <QSize>
#include <QString>

class QPainter;
class QPainterPath;
class QRectF;

namespace quillmoor::design {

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

namespace ChipLayout {
inline constexpr int height = 18;
inline constexpr int horizontalPadding = 8; // SpaceTokens.s3, leading and trailing only
inline constexpr int spacing = 4;           // SpaceTokens.s2

// Symbols take the size of the text around them.
int symbolSize(const QFont &font);
QSize sizeHint(const ChipContent &content, const QFont &font);
QPainterPath outline(const QRectF &rect, ChipContent::Shape shape);
// The text is elided when the rectangle is narrower than the content; it never wraps.
void paint(QPainter &painter, const QRectF &rect, const ChipContent &content, const QFont &font,
           qreal devicePixelRatio);
} // namespace ChipLayout

} // namespace quillmoor::design
