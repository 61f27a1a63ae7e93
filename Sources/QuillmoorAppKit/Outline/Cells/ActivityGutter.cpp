/*
 * Scales a row's samples into a polyline that fills a rectangle and strokes it, ending in a filled
 * dot on the last sample. paint takes its geometry from points and leaves the painter untouched
 * when that gives none.
 */
#include "Outline/Cells/ActivityGutter.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

#include "Tokens/ColorTokens.h"

namespace quillmoor::appkit {

QList<QPointF> ActivityGutter::points(const QList<double> &samples, const QRectF &rect) {
    QList<QPointF> out;
    const qsizetype n = samples.size();
    if (n < 2) return out;
    const double peak = std::max(*std::max_element(samples.begin(), samples.end()), minimumPeak);
    const double step = rect.width() / static_cast<double>(n - 1);
    out.reserve(n);
    for (qsizetype i = 0; i < n; ++i) {
        const double x = rect.left() + step * static_cast<double>(i);
        // With a peak of 0.5 in a rectangle 16 high, a sample of 0.25 lands 8 above the bottom
        // edge. The floor on the peak also keeps this from dividing by zero when every sample is
        // 0.
        const double y = rect.bottom() - rect.height() * samples[i] / peak;
        out.append({x, y});
    }
    return out;
}

void ActivityGutter::paint(QPainter &painter, const QRectF &rect, const QList<double> &samples, const QPalette &palette) {
    const QList<QPointF> line = points(samples, rect);
    if (line.isEmpty()) return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path(line.front());
    for (qsizetype i = 1; i < line.size(); ++i) path.lineTo(line[i]);
    painter.setPen(QPen(design::ColorTokens::color(design::ColorTokens::Content::tertiary, palette), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
    painter.setPen(Qt::NoPen);
    painter.setBrush(design::ColorTokens::color(design::ColorTokens::Accent::primary, palette));
    painter.drawEllipse(line.back(), 1.5, 1.5);
    painter.restore();
}

}  // namespace quillmoor::appkit
