/*
 * Stores window-wide settings as dynamic properties on a widget and finds them again by walking up
 * the parents. A setter writes the property first and then sends a change event to the widget and
 * its descendants, so a handler that re-reads already sees the new value.
 */
#include "Environment/DesignEnvironment.h"

#include <QCoreApplication>
#include <QVariant>
#include <QWidget>

namespace quillmoor::design {

namespace {
constexpr const char *kDensityProperty = "qlmDensity";
constexpr const char *kUITestModeProperty = "qlmUITestMode";

QVariant inherited(const QWidget *widget, const char *name) {
    for (const QWidget *w = widget; w != nullptr; w = w->parentWidget()) {
        // An invalid variant means the property is not set here. A stored false is valid and ends
        // the walk, so a child can switch off what its window switched on.
        const QVariant value = w->property(name);
        if (value.isValid()) {
            return value;
        }
    }
    return {};
}

void announce(QWidget *widget) {
    QEvent event(DesignEnvironment::changeEventType());
    QCoreApplication::sendEvent(widget, &event);
    for (QWidget *child : widget->findChildren<QWidget *>()) {
        QCoreApplication::sendEvent(child, &event);
    }
}
} // namespace

QEvent::Type DesignEnvironment::changeEventType() {
    // registerEventType() hands out a new number on each call, so the first one is kept.
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

QlmDensity DesignEnvironment::density(const QWidget *widget) {
    const QVariant value = inherited(widget, kDensityProperty);
    if (!value.isValid()) {
        return QlmDensity::comfortable;
    }
    // A stored string that names no density falls back to comfortable.
    return densityFromRawValue(value.toString()).value_or(QlmDensity::comfortable);
}

void DesignEnvironment::setDensity(QWidget *widget, QlmDensity density) {
    widget->setProperty(kDensityProperty, rawValue(density));
    announce(widget);
}

bool DesignEnvironment::uiTestMode(const QWidget *widget) {
    return inherited(widget, kUITestModeProperty).toBool();
}

void DesignEnvironment::setUITestMode(QWidget *widget, bool on) {
    widget->setProperty(kUITestModeProperty, on);
    announce(widget);
}

} // namespace quillmoor::design
