/*
 * Keeps one process-wide pair of flags and emits changed() only when a setter alters a value; the
 * signal names no flag, so listeners re-read both.
 */
#include "Environment/AccessibilitySettings.h"

namespace quillmoor::design {

AccessibilitySettings &AccessibilitySettings::shared() {
    static AccessibilitySettings *settings = new AccessibilitySettings(); // lives until exit, like the app
    return *settings;
}

void AccessibilitySettings::setReduceMotion(bool on) {
    if (reduceMotion_ != on) {
        reduceMotion_ = on;
        emit changed();
    }
}

void AccessibilitySettings::setIncreaseContrast(bool on) {
    if (increaseContrast_ != on) {
        increaseContrast_ = on;
        emit changed();
    }
}

} // namespace quillmoor::design
