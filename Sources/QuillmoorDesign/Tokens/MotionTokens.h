// Durations and the one rule that turns a duration into an animation under the reduce-motion setting.
#pragma once

#include <QEasingCurve>
#include <QPointF>
#include <optional>

class QVariantAnimation;

namespace quillmoor::design {

struct Animation {
    enum class Kind { timingCurve, easeOut };
    Kind kind = Kind::timingCurve;
    double durationSeconds = 0;
    QPointF control1;
    QPointF control2;

    int durationMs() const;
    QEasingCurve easingCurve() const;
    void applyTo(QVariantAnimation &animation) const;
    bool operator==(const Animation &) const = default;
};

namespace MotionTokens {
inline constexpr double instant = 0;
inline constexpr double micro = 0.08;
inline constexpr double shortDuration = 0.18; // "short" is a keyword in C++
inline constexpr double medium = 0.24;
inline constexpr QPointF curveControl1{0.4, 0.0};
inline constexpr QPointF curveControl2{0.2, 1.0};

// None means: apply the change without animation. A zero duration still gives a (zero-length) animation.
std::optional<Animation> animation(double durationSeconds, bool reduceMotion);
} // namespace MotionTokens

} // namespace quillmoor::design
