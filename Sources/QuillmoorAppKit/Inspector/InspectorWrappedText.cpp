/*
 * Wraps, measures, shortens and draws text too wide for its column. Long input first passes
 * through window(), which bounds the cost of every later layout. From there, shown() adds break
 * characters for widgets that wrap by themselves and plain() takes them out again, while
 * elidedLines(), height() and draw() lay the text out here with one shared wrapping rule, so
 * measured and painted lines agree.
 */
#include "Inspector/InspectorWrappedText.h"

#include "Views/TextEnds.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QTextBoundaryFinder>
#include <QTextLayout>

#include <algorithm>

namespace quillmoor::appkit::InspectorWrappedText {

namespace {

constexpr QChar kBreak(0x200B);
constexpr QChar kEllipsis(0x2026);
// A run longer than this without a break opportunity gets one after every so many characters.
constexpr qsizetype kLongestRun = 16;

QString window(const QString &text) {
    if (text.size() <= kShownCharacters) return text;
    // 4096 / 2 - 2 is 2046, so two such parts with a space, the ellipsis and a space come to 4095,
    // within the limit.
    const qsizetype end = kShownCharacters / 2 - 2;
    QString cut;
    cut.reserve(2 * end + 3);
    cut.append(design::textHead(text, end));
    cut.append(QLatin1Char(' '));
    cut.append(kEllipsis);
    cut.append(QLatin1Char(' '));
    cut.append(design::textTail(text, end));
    return cut;
}

QTextOption wrapping(bool alignTrailing) {
    QTextOption option(alignTrailing ? Qt::AlignRight : Qt::AlignLeft);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    return option;
}

// Lays `text` out in lines of `width`; returns the height used.
qreal layOut(QTextLayout &layout, int width) {
    qreal y = 0;
    const qreal leading = QFontMetricsF(layout.font()).leading();
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(std::max(width, 1));
        line.setPosition(QPointF(0, y));
        y += line.height() + leading;
    }
    layout.endLayout();
    // The loop adds leading after the last line too, so it comes off here: three lines of 15 with
    // leading 2 give 49, not 51. No lines give 0.
    return std::max<qreal>(y - leading, 0);
}

}  // namespace

// Ask this of the original text, not of shown()'s result: an unbroken run of 4096 characters is
// not cut, yet gains 255 breaks and would then exceed the limit.
bool isCut(const QString &text) { return text.size() > kShownCharacters; }

QString shown(const QString &text) {
    const QString source = window(text);
    QString out;
    out.reserve(source.size() + source.size() / kLongestRun + 1);
    QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, source);
    qsizetype from = 0;
    while (from < source.size()) {
        qsizetype to = breaks.toNextBoundary();
        if (to < 0) to = source.size();
        // A run without a break opportunity: one after every kLongestRun characters, never inside a pair.
        qsizetype at = from;
        // A run of 40 becomes 16, 16 and 8 with two breaks; one of exactly 16 gets none.
        while (to - at > kLongestRun) {
            qsizetype next = at + kLongestRun;
            if (source.at(next - 1).isHighSurrogate()) ++next;
            out.append(QStringView(source).sliced(at, next - at));
            out.append(kBreak);
            at = next;
        }
        out.append(QStringView(source).sliced(at, to - at));
        from = to;
    }
    return out;
}

QString plain(QString shownText) { return shownText.remove(kBreak); }

QString elidedLines(const QString &text, const QFont &font, int width, int maxLines) {
    const QFontMetrics metrics(font);
    // A limit below one line also returns the text whole, without shortening.
    if (metrics.horizontalAdvance(text) <= width || maxLines < 1) return text;
    const QString source = window(text);
    QTextLayout layout(source, font);
    layout.setTextOption(wrapping(false));
    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(std::max(width, 1));
        if (lines.size() + 1 == maxLines) {
            // The last line takes the rest, cut to the width with an ellipsis.
            lines << metrics.elidedText(source.sliced(line.textStart()).trimmed(), Qt::ElideRight, std::max(width, 1));
            break;
        }
        lines << source.sliced(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines.join(QLatin1Char('\n'));
}

int height(const QString &text, const QFont &font, int width) {
    // Text that fits skips the layout; empty text still gets the height of one line.
    if (QFontMetrics(font).horizontalAdvance(text) <= width) return QFontMetrics(font).height();
    QTextLayout layout(window(text), font);
    layout.setTextOption(wrapping(false));
    return static_cast<int>(std::ceil(layOut(layout, width)));
}

// The rectangle must be as wide as the width given to height(), or the lines may break elsewhere
// and need more room than was measured.
void draw(QPainter &painter, const QRect &rect, const QString &text, const QFont &font, bool alignTrailing) {
    QTextLayout layout(window(text), font);
    layout.setTextOption(wrapping(alignTrailing));
    layOut(layout, rect.width());
    layout.draw(&painter, rect.topLeft());
}

}  // namespace quillmoor::appkit::InspectorWrappedText
