/*
 * Turns a duration in seconds and the reduce-motion flag into an Animation, whose applyTo() then
 * sets the length and curve of a Qt animation.
 */
#include "Tokens/MotionTokens.h"

#include <QVariantAnimation>
#include <cmath>

namespace quillmoor::design {

namespace {
// The usual ease-out cubic, used for the short transitions that survive reduce motion.
constexpr QPointF kEaseOut1{0.0, 0.0};
constexpr QPointF kEaseOut2{0.58, 1.0};
} // namespace

int Animation::durationMs() const {
    // Rounds to the nearest millisecond, and a negative duration becomes 0, as Qt refuses negative
    // ones.
    return std::max(0, static_cast<int>(std::lround(durationSeconds * 1000.0)));
}

QEasingCurve Animation::easingCurve() const {
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(control1, control2, QPointF(1.0, 1.0));
    return curve;
}

void Animation::applyTo(QVariantAnimation &animation) const {
    animation.setDuration(durationMs());
    animation.setEasingCurve(easingCurve());
}

std::optional<Animation> MotionTokens::animation(double durationSeconds, bool reduceMotion) {
    if (!reduceMotion) {
        return Animation{Animation::Kind::timingCurve, durationSeconds, curveControl1, curveControl2};
    }
    // Short requests run for micro itself, so 0.05 s becomes 0.08 s, while 0.18 s gives none.
    if (durationSeconds <= micro) {
        return Animation{Animation::Kind::easeOut, micro, kEaseOut1, kEaseOut2};
    }
    return std::nullopt;
}

} // namespace quillmoor::design
