/*
 * Draws a row of dots whose size follows from their number, fixed at construction. Changing the
 * current index only schedules a repaint, which asks dotColor for each dot in turn.
 */
#include "Welcome/PageDots.h"

#include <QPainter>

#include "Tokens/ColorTokens.h"

namespace quillmoor::appkit {

using namespace quillmoor::design;

PageDots::PageDots(int count, QWidget *parent) : QWidget(parent), count_(count) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(sizeHint());
}

void PageDots::setCurrent(int index) {
    if (index == current_) return;
    current_ = index;
    update();
}

QColor PageDots::dotColor(int index) const {
    // The index is not range-checked: with a current index outside the row, no dot gets the
    // accent.
    if (index == current_) return ColorTokens::color(ColorTokens::Accent::primary, palette());
    return ColorTokens::withOpacity(ColorTokens::color(ColorTokens::Content::tertiary, palette()), 0.45);
}

QSize PageDots::sizeHint() const {
    // Three dots need 3 * 6 + 2 * 4 = 26 pixels; max keeps a count of zero from giving a negative
    // width.
    return {count_ * diameter + std::max(0, count_ - 1) * spacing, diameter};
}

void PageDots::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const int top = (height() - diameter) / 2;
    for (int i = 0; i < count_; ++i) {
        painter.setBrush(dotColor(i));
        painter.drawEllipse(QRectF(i * (diameter + spacing), top, diameter, diameter));
    }
}

}  // namespace quillmoor::appkit
