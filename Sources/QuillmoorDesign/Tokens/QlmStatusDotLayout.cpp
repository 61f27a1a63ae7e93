/*
 * Picks the status dot's measurements from the increase-contrast setting; the three getters each
 * return one field of metrics().
 */
#include "Tokens/QlmStatusDotLayout.h"

#include "Environment/AccessibilitySettings.h"

namespace quillmoor::design {

StatusDotMetrics QlmStatusDotLayout::metrics(bool increaseContrast) {
    // The radius is half the diameter in both cases, which makes the dot a circle, so change them
    // together.
    return increaseContrast ? StatusDotMetrics{8, 4, true} : StatusDotMetrics{6, 3, false};
}

double QlmStatusDotLayout::diameter() {
    return metrics(AccessibilitySettings::shared().increaseContrast()).diameter;
}

double QlmStatusDotLayout::cornerRadius() {
    return metrics(AccessibilitySettings::shared().increaseContrast()).cornerRadius;
}

bool QlmStatusDotLayout::showsContrastOutline() {
    return metrics(AccessibilitySettings::shared().increaseContrast()).showsContrastOutline;
}

} // namespace quillmoor::design
