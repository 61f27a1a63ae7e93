/*
 * Plays a zoom and fade on a widget through a graphics effect that stays installed afterwards. The
 * first Show of the target asks onAppear() what to do, sets the caller's flag if it was not set,
 * then either jumps to progress 1 or starts an animation that feeds setProgress(), each step
 * repainting through draw(). The caller's flag stops a replay on a later widget, while visible_
 * stops one on a later Show of the same widget.
 */
#include "Views/OneShotEntrance.h"

#include "Tokens/MotionTokens.h"

#include <QEvent>
#include <QPainter>
#include <QVariantAnimation>
#include <QWidget>

namespace quillmoor::design {

namespace {
constexpr double kHiddenScale = 0.96;
}

void EntranceEffect::setProgress(double progress) {
    progress_ = std::clamp(progress, 0.0, 1.0);
    update();
}

void EntranceEffect::draw(QPainter *painter) {
    if (progress_ >= 1.0) {
        drawSource(painter);
        return;
    }
    if (progress_ <= 0.0) {
        return;
    }
    // The widget source ignores the painter's scale, so the content is drawn from its pixmap instead.
    QPoint offset;
    const QPixmap pixmap = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
    if (pixmap.isNull()) {
        return;
    }
    // The device-independent size keeps the box right on dense screens: a pixmap 200 pixels wide
    // at ratio 2 covers 100 units.
    const QRectF bounds(offset, pixmap.deviceIndependentSize());
    // At progress 0.5 the scale is 0.96 + 0.04 * 0.5 = 0.98.
    const double scale = kHiddenScale + (1.0 - kHiddenScale) * progress_;
    painter->save();
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->setOpacity(painter->opacity() * progress_);
    // Scaling about the centre makes the content grow from its middle instead of its top left
    // corner.
    painter->translate(bounds.center());
    painter->scale(scale, scale);
    painter->translate(-bounds.center());
    painter->drawPixmap(bounds.topLeft(), pixmap);
    painter->restore();
}

OneShotEntrance::Step OneShotEntrance::onAppear(bool didPlay, bool reduceMotion) {
    if (didPlay) {
        return {false, false};
    }
    return {true, !reduceMotion};
}

OneShotEntrance *OneShotEntrance::apply(QWidget *target, FlagBinding didPlay, bool reduceMotion) {
    return new OneShotEntrance(target, std::move(didPlay), reduceMotion);
}

OneShotEntrance::OneShotEntrance(QWidget *target, FlagBinding didPlay, bool reduceMotion)
    : QObject(target), target_(target), didPlay_(std::move(didPlay)), reduceMotion_(reduceMotion) {
    // Progress starts at 0, so the target draws nothing until appear() runs; setGraphicsEffect()
    // takes ownership of the effect.
    effect_ = new EntranceEffect(target_);
    target_->setGraphicsEffect(effect_);
    target_->installEventFilter(this);
}

double OneShotEntrance::progress() const {
    return effect_ != nullptr ? effect_->progress() : 1.0;
}

bool OneShotEntrance::eventFilter(QObject *watched, QEvent *event) {
    if (watched == target_ && event->type() == QEvent::Show && !visible_) {
        appear();
    }
    return QObject::eventFilter(watched, event);
}

void OneShotEntrance::appear() {
    const Step step = onAppear(didPlay_.get(), reduceMotion_);
    if (step.recordPlayed) {
        // Recorded before the animation starts, so an entrance cut short is not played again.
        didPlay_.set(true);
    }
    visible_ = true;
    if (!step.animate) {
        effect_->setProgress(1.0);
        return;
    }
    const auto timing = MotionTokens::animation(MotionTokens::shortDuration, false);
    animation_ = new QVariantAnimation(this);
    animation_->setStartValue(0.0);
    animation_->setEndValue(1.0);
    timing->applyTo(*animation_);
    connect(animation_, &QVariantAnimation::valueChanged, effect_,
            [effect = effect_](const QVariant &value) { effect->setProgress(value.toDouble()); });
    animation_->start();
}

} // namespace quillmoor::design
