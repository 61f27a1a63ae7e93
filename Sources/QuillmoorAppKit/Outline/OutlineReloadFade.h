// The structural reload's animation: the rows as they were fade out over the reloaded ones, a cross-fade of
// the outline's viewport. Sorting and unfreezing animate; other reloads, and every reload under reduce
// motion, change at once.
#pragma once

#include <QObject>
#include <QPixmap>
#include <QPointer>

#include "Model/TreeReloadAnimation.h"

class QAbstractScrollArea;
class QVariantAnimation;
class QWidget;

namespace quillmoor::appkit {

class OutlineReloadFade final : public QObject {
    Q_OBJECT
public:
    static constexpr double kDurationSeconds = 0.24;
    // The reveal of the selection after a subtree-focus pop waits this much longer than the animation.
    static constexpr double kRevealLagSeconds = 0.05;

    // Seconds the reload of `style` animates: none for `none` and under reduce motion.
    static double duration(core::TreeReloadAnimation style, bool reduceMotion);
    // Milliseconds until the reveal after a focus pop, for a reload animated for `durationSeconds`.
    static int revealDelayMs(double durationSeconds);

    // The fade of `view`'s viewport, made on first use and going with the view.
    static OutlineReloadFade &of(QAbstractScrollArea &view);

    // Called just before the reload: with a positive duration the rows as shown now cover the viewport and fade
    // out over that time; with none a running fade ends.
    void cover(double durationSeconds);
    bool isRunning() const;
    // The cover's opacity now: 1 when it starts, 0 when it has gone (or never came).
    double coverOpacity() const;

private:
    explicit OutlineReloadFade(QAbstractScrollArea &view);
    void finish();

    QAbstractScrollArea &view_;
    QPointer<QWidget> cover_;
    QPointer<QVariantAnimation> animation_;
};

}  // namespace quillmoor::appkit
