/*
 * Paints up to three marks from flags that setMarks() stores. A call that changes a flag also
 * shows the widget if at least one mark is set, hides it otherwise, and schedules a repaint. The
 * scrim is painted first, so border and hairline lie on top of it.
 */
#include "Outline/TreeOverlayChrome.h"

#include <QPainter>

#include "Tokens/ColorTokens.h"

namespace quillmoor::appkit {

TreeOverlayChrome::TreeOverlayChrome(QWidget *parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
}

void TreeOverlayChrome::setMarks(bool scrim, bool border, bool hairline) {
    if (scrim == scrim_ && border == border_ && hairline == hairline_) return;
    scrim_ = scrim;
    border_ = border;
    hairline_ = hairline;
    setVisible(scrim || border || hairline);
    update();
}

void TreeOverlayChrome::paintEvent(QPaintEvent *) {
    namespace tokens = design::ColorTokens;
    QPainter painter(this);
    const QRectF bounds = rect();
    if (scrim_) painter.fillRect(bounds, tokens::color(tokens::Surface::scrimFrozen, palette()));
    if (border_) {
        QPen pen(tokens::color(tokens::Accent::primary, palette()), 1.5, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
        pen.setMiterLimit(10);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        // Half of the 1.5 pen falls on either side of the line, hence the inset of 0.75: at a
        // width of 100 the line runs from 0.75 to 99.25 and the stroke ends exactly at 0 and 100.
        painter.drawRect(bounds.adjusted(0.75, 0.75, -0.75, -0.75));  // stroked inside the bounds
    }
    if (hairline_) painter.fillRect(QRectF(0, 0, bounds.width(), 1), tokens::color(tokens::Content::tertiary, palette()));
}

}  // namespace quillmoor::appkit
