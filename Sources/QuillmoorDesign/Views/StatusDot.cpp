/*
 * Draws a small status mark and keeps the widget as large as the mark. geometry() turns
 * presentation and contrast into a shape, and both refresh(), which sizes the widget, and paint(),
 * which draws, start from it, so the two agree. refresh() runs on construction, on a new
 * presentation and when the accessibility settings change; paint() is static and takes its whole
 * input as arguments.
 */
#include "Views/StatusDot.h"

#include "Environment/AccessibilitySettings.h"
#include "Tokens/ColorTokens.h"

#include <QPainter>

namespace quillmoor::design {

StatusDot::StatusDot(Presentation presentation, QWidget *parent) : QWidget(parent), presentation_(presentation) {
    setAttribute(Qt::WA_TranslucentBackground);
    connect(&AccessibilitySettings::shared(), &AccessibilitySettings::changed, this, &StatusDot::refresh);
    refresh();
}

void StatusDot::setPresentation(Presentation presentation) {
    if (presentation_ != presentation) {
        presentation_ = presentation;
        refresh();
    }
}

StatusDot::Geometry StatusDot::geometry(Presentation presentation, bool increaseContrast) {
    if (presentation == Presentation::hidden) {
        // Side 0 makes paint() return early and refresh() collapse the widget.
        return {};
    }
    const StatusDotMetrics metrics = QlmStatusDotLayout::metrics(increaseContrast);
    return {metrics.diameter, metrics.cornerRadius, metrics.showsContrastOutline};
}

void StatusDot::paint(QPainter &painter, const QRectF &rect, Presentation presentation, const QPalette &palette,
                      bool increaseContrast) {
    const Geometry shape = geometry(presentation, increaseContrast);
    if (shape.side <= 0) {
        return;
    }
    const QRectF dot(rect.center().x() - shape.side / 2, rect.center().y() - shape.side / 2, shape.side, shape.side);
    // Hidden has already returned above, so what is not stopped here is zombie.
    const ColorToken fill =
        presentation == Presentation::stopped ? ColorTokens::Status::stopped : ColorTokens::Status::zombie;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(ColorTokens::color(fill, palette));
    painter.drawRoundedRect(dot, shape.cornerRadius, shape.cornerRadius);
    if (shape.ring) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(ColorTokens::color(ColorTokens::Surface::divider, palette), 1));
        // A pen 1 wide straddles its path, so the inset keeps the ring inside the dot: a side of 8
        // gives a path of 7 whose stroke reaches 8 again.
        const QRectF inner = dot.adjusted(0.5, 0.5, -0.5, -0.5);
        painter.drawRoundedRect(inner, shape.cornerRadius - 0.5, shape.cornerRadius - 0.5);
    }
    painter.restore();
}

void StatusDot::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    paint(painter, rect(), presentation_, palette(), AccessibilitySettings::shared().increaseContrast());
}

void StatusDot::refresh() {
    const Geometry shape = geometry(presentation_, AccessibilitySettings::shared().increaseContrast());
    const int side = static_cast<int>(shape.side);
    setFixedSize(side, side);
    // A hidden dot takes no room in a row.
    if (presentation_ == Presentation::hidden) {
        hide();
    } else if (isHidden() && parentWidget() != nullptr && testAttribute(Qt::WA_WState_ExplicitShowHide)) {
        // A new child is left to appear with its parent, and a dot without a parent would open as
        // a window of its own.
        show();
    }
    update();
}

} // namespace quillmoor::design
