// Values a window hands down to every widget below it (row density, UI-test mode), read from the nearest
// ancestor that set them, else the defaults (comfortable, off).
#pragma once

#include "Tokens/QlmDensity.h"

#include <QEvent>

class QWidget;

namespace quillmoor::design {

class DesignEnvironment {
public:
    static QlmDensity density(const QWidget *widget);
    static void setDensity(QWidget *widget, QlmDensity density);
    static bool uiTestMode(const QWidget *widget);
    static void setUITestMode(QWidget *widget, bool on);
    // Sent to the widget that changed and all its descendants, so the ones that care can re-read.
    static QEvent::Type changeEventType();
};

} // namespace quillmoor::design
