/*
 * Cross-fades a structural reload by laying a picture of the old viewport over the view and
 * lowering its opacity to zero while the new rows already stand beneath. A view has one such
 * object, found or made by of(). cover() has to run before the reload, because it grabs what is on
 * screen at that moment. The cover and its animation end together in finish(), which runs when the
 * animation ends and also before a new cover is made.
 */
#include "Outline/OutlineReloadFade.h"

#include <QAbstractScrollArea>
#include <QPainter>
#include <QVariantAnimation>
#include <QWidget>

#include <cmath>

#include "Tokens/MotionTokens.h"

namespace quillmoor::appkit {

namespace {

constexpr const char *kObjectName = "qlm.outline.reloadFade";

// The old rows, painted at the animation's opacity; clicks pass through to the rows beneath.
class FadeCover final : public QWidget {
public:
    FadeCover(QPixmap image, QWidget *parent) : QWidget(parent), image_(std::move(image)) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // With no background of its own, the cover lets the new rows show through as the picture
        // fades.
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
    }
    void setOpacity(double opacity) {
        opacity_ = opacity;
        update();
    }
    double opacity() const { return opacity_; }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setOpacity(opacity_);
        painter.drawPixmap(0, 0, image_);
    }

private:
    QPixmap image_;
    double opacity_ = 1;
};

}  // namespace

double OutlineReloadFade::duration(core::TreeReloadAnimation style, bool reduceMotion) {
    if (style == core::TreeReloadAnimation::none || reduceMotion) return 0;
    return kDurationSeconds;
}

// The fade's 0.24 s plus the lag of 0.05 s gives 290 ms. Zero, a negative duration or NaN gives 0,
// so after an unanimated reload there is no wait.
int OutlineReloadFade::revealDelayMs(double durationSeconds) {
    if (!(durationSeconds > 0)) return 0;
    return static_cast<int>(std::lround((durationSeconds + kRevealLagSeconds) * 1000.0));
}

OutlineReloadFade &OutlineReloadFade::of(QAbstractScrollArea &view) {
    // The object name marks the fade among the view's children, so no separate table is kept. Only
    // direct children are searched, so that the fade of a view nested in this one is not taken for
    // its own.
    if (auto *existing = view.findChild<OutlineReloadFade *>(QString::fromLatin1(kObjectName), Qt::FindDirectChildrenOnly)) {
        return *existing;
    }
    return *new OutlineReloadFade(view);
}

OutlineReloadFade::OutlineReloadFade(QAbstractScrollArea &view) : QObject(&view), view_(view) {
    setObjectName(QString::fromLatin1(kObjectName));
}

void OutlineReloadFade::cover(double durationSeconds) {
    finish();
    QWidget *viewport = view_.viewport();
    // Nothing on screen means nothing to fade from.
    if (!(durationSeconds > 0) || viewport == nullptr || !viewport->isVisible() || viewport->size().isEmpty()) return;
    // A sibling of the viewport rather than its child, so that restoring the scroll position does not move it.
    auto *cover = new FadeCover(viewport->grab(), &view_);
    cover->setGeometry(viewport->geometry());
    cover->show();
    cover->raise();
    cover_ = cover;

    auto *animation = new QVariantAnimation(this);
    // The curve of the other structural transitions; reduce motion never reaches here.
    design::MotionTokens::animation(durationSeconds, false)->applyTo(*animation);
    animation->setStartValue(1.0);
    animation->setEndValue(0.0);
    // The cover is the connection's context, so deleting it also ends these updates.
    connect(animation, &QVariantAnimation::valueChanged, cover, [this](const QVariant &value) {
        if (auto *shown = static_cast<FadeCover *>(cover_.data())) shown->setOpacity(value.toDouble());
    });
    connect(animation, &QVariantAnimation::finished, this, &OutlineReloadFade::finish);
    animation_ = animation;
    animation->start();
}

bool OutlineReloadFade::isRunning() const { return animation_ && animation_->state() == QAbstractAnimation::Running; }

double OutlineReloadFade::coverOpacity() const {
    const auto *shown = static_cast<const FadeCover *>(cover_.data());
    return shown != nullptr ? shown->opacity() : 0.0;
}

void OutlineReloadFade::finish() {
    if (animation_) {
        // This may be running inside the animation's own finished signal, so the animation is
        // deleted later, not here. Disconnecting first keeps it from calling finish() again.
        animation_->disconnect(this);
        animation_->stop();
        animation_->deleteLater();
    }
    animation_.clear();
    delete cover_.data();
    cover_.clear();
}

}  // namespace quillmoor::appkit
