/*
 * Builds the content of each chip, then measures and paints it. The ChipContents functions choose
 * symbols, text and shape; colored adds the caller's colours afterwards. ChipLayout's sizeHint and
 * paint use the same symbol size, padding and spacing, so a change to the horizontal arrangement
 * in one must be made in the other, or text is elided at its preferred width. Both need the same
 * font for that to hold.
 */
#include "Chips/ChipContent.h"

#include "Localization/LocalizedFormat.h"
#include "Localization/TextLookup.h"
#include "Symbols/SymbolImages.h"
#include "Tokens/TypeTokens.h"
#include "Tokens/RadiusTokens.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QWidget>
#include <cmath>

namespace quillmoor::design {

namespace ChipContents {

ChipContent frozen(qint64 pendingCount, const TextLookup &designTexts) {
    return {QStringLiteral("snowflake"),
            localizedText(designTexts, QStringLiteral("frozen · %lld pending"), {pendingCount})};
}

// The arguments follow the order of the key's placeholders: name, spawned, ended. The key is
// looked up in the application's texts, not the design module's.
ChipContent snapshot(const QString &snapshotName, qint64 spawnedCount, qint64 endedCount, const TextLookup &appTexts) {
    return {QStringLiteral("clock.arrow.circlepath"),
            localizedText(appTexts, QStringLiteral("%@ · +%lld · −%lld"), {snapshotName, spawnedCount, endedCount})};
}

ChipContent subtreeFocus(const QString &processName) {
    // The process name is shown as given, without a text lookup.
    ChipContent content{QStringLiteral("arrow.down.right.and.arrow.up.left"), processName};
    content.trailingSymbol = QStringLiteral("xmark.circle.fill");
    return content;
}

ChipContent reorderHold(const TextLookup &designTexts) {
    ChipContent content{QStringLiteral("pause.fill"), designTexts.text(QStringLiteral("Live order paused"))};
    content.shape = ChipContent::Shape::capsule;
    return content;
}

// Leaves trailingColor as it came. paint draws the trailing symbol in that colour, so a content
// with such a symbol needs it set separately.
ChipContent colored(ChipContent content, QColor foreground, QColor background, QColor border) {
    content.foreground = foreground;
    content.background = background;
    content.border = border;
    return content;
}

} // namespace ChipContents

namespace ChipLayout {

int symbolSize(const QFont &font) {
    return QFontMetrics(font).ascent();
}

QSize sizeHint(const ChipContent &content, const QFont &font) {
    const int symbol = symbolSize(font);
    // Fractional advances are rounded up, or the painted text would be elided by a fraction of a pixel.
    const int text = static_cast<int>(std::ceil(QFontMetricsF(font).horizontalAdvance(content.text)));
    // With a 10-pixel symbol and 50 pixels of text this is 16 + 10 + 4 + 50 = 80, and a trailing
    // symbol makes it 94.
    int width = 2 * horizontalPadding + symbol + spacing + text;
    if (!content.trailingSymbol.isEmpty()) {
        width += spacing + symbol;
    }
    return {width, height};
}

QFont font(const QWidget *widget) {
    return TypeTokens::font(TypeTokens::monoMicro, widget->font());
}

QSize minimumSize(const ChipContent &content, const QFont &font) {
    // Measuring a copy without text keeps this in step with sizeHint: a 10-pixel symbol gives 30,
    // or 44 with a trailing one.
    ChipContent bare = content;
    bare.text.clear();
    return sizeHint(bare, font);
}

QPainterPath outline(const QRectF &rect, ChipContent::Shape shape) {
    // Half the height turns the capsule's ends into semicircles, a radius of 9 for a chip 18 high.
    const qreal radius = shape == ChipContent::Shape::capsule ? rect.height() / 2 : RadiusTokens::sm;
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

void paint(QPainter &painter, const QRectF &rect, const ChipContent &content, const QFont &font,
           qreal devicePixelRatio) {
    // Paired with the restore at the end, so the clip, pen, font and render hint set here do not
    // leak into the caller's painting.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath shape = outline(rect, content.shape);
    painter.fillPath(shape, content.background);
    painter.setClipPath(shape);

    const int symbol = symbolSize(font);
    const qreal symbolTop = rect.top() + (rect.height() - symbol) / 2;
    qreal x = rect.left() + horizontalPadding;
    // Rounding puts the pixmap on a whole logical pixel vertically: an 11-pixel symbol in an
    // 18-pixel chip at top 0 moves from 3.5 to 4.
    painter.drawPixmap(QPointF(x, std::round(symbolTop)),
                       SymbolImages::pixmap(content.leadingSymbol, symbol, content.foreground, devicePixelRatio));
    x += symbol + spacing;

    qreal textRight = rect.right() - horizontalPadding;
    if (!content.trailingSymbol.isEmpty()) {
        // The text's limit moves left by symbol and gap; adding the gap back below places the
        // symbol flush against the right padding.
        textRight -= symbol + spacing;
        painter.drawPixmap(
            QPointF(textRight + spacing, std::round(symbolTop)),
            SymbolImages::pixmap(content.trailingSymbol, symbol, content.trailingColor, devicePixelRatio));
    }
    const QFontMetrics metrics(font);
    // A very narrow rectangle would make this negative, hence the limit at zero. Rounding down
    // keeps the elided text inside its box.
    const int available = std::max(0, static_cast<int>(std::floor(textRight - x)));
    painter.setFont(font);
    painter.setPen(content.foreground);
    painter.drawText(QRectF(x, rect.top(), available, rect.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     metrics.elidedText(content.text, Qt::ElideRight, available));

    // Stroked inside the border: a 1-pixel line centred half a pixel in.
    painter.setClipping(false);
    painter.setPen(QPen(content.border, 1));
    painter.setBrush(Qt::NoBrush);
    // The outline is computed anew for the inset rectangle, so a capsule's radius shrinks with it,
    // from 9 to 8.5 at height 18, and the line follows the filled edge.
    painter.drawPath(outline(rect.adjusted(0.5, 0.5, -0.5, -0.5), content.shape));
    painter.restore();
}

} // namespace ChipLayout

} // namespace quillmoor::design
