/*
 * Paints a ring of fading spokes and lets a timer move the darkest one round. Each tick advances
 * step_ and asks for a repaint, and paintEvent() works out every spoke from step_ alone. Showing
 * the widget starts the timer and hiding it stops it.
 */
#include "Views/ActivityIndicator.h"

#include <QPainter>
#include <QTimer>

namespace quillmoor::design {

namespace {
constexpr int kSpokes = 12;
// Twelve ticks of 80 ms make one turn take 960 ms.
constexpr int kTickMs = 80;
} // namespace

ActivityIndicator::ActivityIndicator(int side, QWidget *parent) : QWidget(parent), timer_(new QTimer(this)) {
    setFixedSize(side, side);
    timer_->setInterval(kTickMs);
    connect(timer_, &QTimer::timeout, this, [this] {
        step_ = (step_ + 1) % kSpokes;
        update();
    });
}

void ActivityIndicator::setColor(const QColor &color) {
    color_ = color;
    update();
}

void ActivityIndicator::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal side = std::min(width(), height());
    painter.translate(width() / 2.0, height() / 2.0);
    QPen pen(color_, side / 12.0, Qt::SolidLine, Qt::RoundCap);
    for (int i = 0; i < kSpokes; ++i) {
        // The spoke at the current step is darkest; the ones behind it fade out.
        const int age = (step_ - i + kSpokes) % kSpokes;
        // With step_ at 2, spoke 2 has age 0 and full alpha, while spoke 3 has age 11 and keeps
        // 0.3125 of it.
        QColor spoke = color_;
        spoke.setAlphaF(color_.alphaF() * static_cast<float>(1.0 - 0.75 * age / kSpokes));
        pen.setColor(spoke);
        painter.setPen(pen);
        // The round cap adds half the pen width, so a spoke reaches about 0.49 of the side and
        // stays inside the widget.
        painter.drawLine(QPointF(0, -side * 0.25), QPointF(0, -side * 0.45));
        painter.rotate(360.0 / kSpokes);
    }
}

void ActivityIndicator::showEvent(QShowEvent *event) {
    timer_->start();
    QWidget::showEvent(event);
}

void ActivityIndicator::hideEvent(QHideEvent *event) {
    timer_->stop();
    QWidget::hideEvent(event);
}

} // namespace quillmoor::design
