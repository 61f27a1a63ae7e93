/*
 * Draws a window outline with one side column shaded, once for each mix of four sizes and two
 * pixel densities, and collects the pixmaps in one icon.
 */
#include "MainWindow/PaneToggleIcon.h"

#include <QPainter>
#include <QPixmap>

namespace quillmoor::appkit {

QIcon paneToggleIcon(PaneSide side, const QColor &color) {
    QIcon icon;
    for (const int size : {16, 24, 32, 48}) {
        for (const qreal dpr : {1.0, 2.0}) {
            QPixmap pixmap(QSize(size, size) * dpr);
            // With the ratio set, the painter works in logical units: size 16 at ratio 2 has 32
            // pixels a side but is still drawn in 0 to 16.
            pixmap.setDevicePixelRatio(dpr);
            pixmap.fill(Qt::transparent);
            QPainter p(&pixmap);
            p.setRenderHint(QPainter::Antialiasing);
            // Shapes sit on a 16-unit grid: at size 32 a unit is 2, so the frame starts at (3, 6)
            // and measures 26 by 20.
            const qreal unit = size / 16.0;
            const QRectF frame(1.5 * unit, 3 * unit, 13 * unit, 10 * unit);
            p.setPen(QPen(color, 1.2 * unit));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(frame, 2 * unit, 2 * unit);
            const qreal paneWidth = 4 * unit;
            const qreal x = side == PaneSide::left ? frame.left() + paneWidth : frame.right() - paneWidth;
            p.drawLine(QPointF(x, frame.top()), QPointF(x, frame.bottom()));
            QColor fill = color;
            fill.setAlphaF(0.35);
            const QRectF pane = side == PaneSide::left
                                    ? QRectF(frame.left(), frame.top(), paneWidth, frame.height())
                                    : QRectF(x, frame.top(), paneWidth, frame.height());
            p.fillRect(pane.adjusted(unit, unit, -unit * 0.6, -unit), fill);
            p.end();
            icon.addPixmap(pixmap);
        }
    }
    return icon;
}

}  // namespace quillmoor::appkit
