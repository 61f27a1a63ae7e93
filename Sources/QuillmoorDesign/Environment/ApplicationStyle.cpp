#include "Environment/ApplicationStyle.h"

#include <QApplication>
#include <QPainter>
#include <QStyleOption>

#include "Tokens/ColorTokens.h"

namespace quillmoor::design {

void ApplicationStyle::install() {
    if (qobject_cast<ApplicationStyle *>(QApplication::style()) != nullptr) {
        return;
    }
    // The proxy takes over the current style and the application takes over the proxy.
    QApplication::setStyle(new ApplicationStyle(QApplication::style()));
}

QColor ApplicationStyle::indicatorEdge(const QPalette &palette) {
    return ColorTokens::withOpacity(palette.color(QPalette::Active, QPalette::WindowText), 0.55);
}

ApplicationStyle::ApplicationStyle(QStyle *base) : QProxyStyle(base) {}

void ApplicationStyle::drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                                     const QWidget *widget) const {
    QProxyStyle::drawPrimitive(element, option, painter, widget);
    // Fusion outlines an indicator in a shade darker than the window: on a dark window the unchecked box
    // all but disappears.
    if (element != PE_IndicatorCheckBox || option == nullptr || !ColorTokens::isDark(option->palette)) {
        return;
    }
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setBrush(Qt::NoBrush);
    painter->setPen(QPen(indicatorEdge(option->palette), 1.0));
    painter->drawRoundedRect(QRectF(option->rect).adjusted(0.5, 0.5, -1.5, -1.5), 1.5, 1.5);
    painter->restore();
}

} // namespace quillmoor::design
