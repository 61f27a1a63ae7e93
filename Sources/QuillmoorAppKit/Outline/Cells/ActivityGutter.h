// The small CPU sparkline in a name cell: oldest sample at the left edge, newest at the right with a dot.
#pragma once

#include <QList>
#include <QPalette>
#include <QPointF>
#include <QRectF>

class QPainter;

namespace quillmoor::appkit {

class ActivityGutter {
public:
    static constexpr int width = 28;
    static constexpr int height = 16;
    static constexpr double minimumPeak = 0.1;

    // Points of the line in `rect` (y grows downwards): fewer than two samples give none. The peak is the
    // largest sample but at least 0.1, so an idle process draws a flat line on the bottom edge.
    static QList<QPointF> points(const QList<double> &samples, const QRectF &rect);
    static void paint(QPainter &painter, const QRectF &rect, const QList<double> &samples, const QPalette &palette);
};

}  // namespace quillmoor::appkit
