/*
 * Slides and fades between two pages, driven by one progress value from 0 to 1. setPage moves the
 * current page to the leaving slot and starts the animation; each step goes through setProgress,
 * which places and fades both pages. Animated or not, every change ends in finishTransition, which
 * removes the old page and settles the new one.
 */
#include "Welcome/WelcomePageArea.h"

#include <QGraphicsOpacityEffect>
#include <QVariantAnimation>

#include "Tokens/MotionTokens.h"

namespace quillmoor::appkit {

using namespace quillmoor::design;

namespace {

void setOpacity(QWidget *page, double opacity) {
    if (page == nullptr) return;
    if (opacity >= 1.0) {
        // Qt deletes the installed effect here, so a later fade has to create a new one.
        page->setGraphicsEffect(nullptr);
        return;
    }
    auto *effect = qobject_cast<QGraphicsOpacityEffect *>(page->graphicsEffect());
    if (effect == nullptr) {
        effect = new QGraphicsOpacityEffect(page);
        page->setGraphicsEffect(effect);
    }
    effect->setOpacity(opacity);
}

}  // namespace

WelcomePageArea::WelcomePageArea(QWidget *parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void WelcomePageArea::setPage(QWidget *page, bool animate) {
    // A page change during a running transition ends that one first.
    finishTransition();
    leaving_ = current_;
    current_ = page;
    page->setParent(this);
    const auto timing = animate ? MotionTokens::animation(MotionTokens::shortDuration, false) : std::nullopt;
    // The first page has nothing to replace, so it appears at once even when animation is asked
    // for.
    if (!timing || leaving_ == nullptr) {
        setProgress(1);
        page->show();
        finishTransition();
        return;
    }
    setProgress(0);
    // setParent hid the page, so it must be shown again; by now it already stands at its starting
    // place and opacity.
    page->show();
    transition_ = new QVariantAnimation(this);
    transition_->setStartValue(0.0);
    transition_->setEndValue(1.0);
    timing->applyTo(*transition_);
    connect(transition_, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) { setProgress(v.toDouble()); });
    connect(transition_, &QVariantAnimation::finished, this, &WelcomePageArea::finishTransition);
    transition_->start();
}

void WelcomePageArea::setProgress(double progress) {
    progress_ = progress;
    placePages();
    setOpacity(current_, progress_);
    setOpacity(leaving_, 1.0 - progress_);
}

void WelcomePageArea::finishTransition() {
    if (transition_ != nullptr) {
        // Disconnected before stopping, so no late signal from this animation can act on the
        // pages.
        transition_->disconnect(this);
        transition_->stop();
        // This can run from the animation's own finished signal, where deleting the sender
        // directly would be unsafe.
        transition_->deleteLater();
        transition_ = nullptr;
    }
    progress_ = 1;
    if (leaving_ != nullptr) {
        leaving_->hide();
        leaving_->deleteLater();
        leaving_ = nullptr;
    }
    placePages();
    setOpacity(current_, 1.0);
}

void WelcomePageArea::placePages() {
    const int w = width();
    // At width 400 and progress 0.25 the new page starts at x = 300 and the old one at -100, so
    // they stay edge to edge.
    if (current_ != nullptr) current_->setGeometry(QRect(QPoint(static_cast<int>(w * (1.0 - progress_)), 0), size()));
    if (leaving_ != nullptr) leaving_->setGeometry(QRect(QPoint(-static_cast<int>(w * progress_), 0), size()));
}

void WelcomePageArea::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    placePages();
}

}  // namespace quillmoor::appkit
