/*
 * Draws a short text on a rounded, tinted background. colors() turns the variant and palette into
 * a foreground and background, and paintEvent() asks for them on each paint, so a repaint after a
 * palette change uses the new colours. The size comes from the text width plus fixed padding.
 */
#include "Views/Badge.h"

#include "Tokens/ColorTokens.h"
#include "Tokens/RadiusTokens.h"
#include "Tokens/SpaceTokens.h"
#include "Tokens/TypeTokens.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace quillmoor::design {

namespace {
constexpr int kHeight = 16;
}

Badge::Badge(const QString &text, Variant variant, QWidget *parent) : QWidget(parent), text_(text), variant_(variant) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The text is painted by hand, so assistive tools would not find it without this.
    setAccessibleName(text_);
}

Badge::Colors Badge::colors(const Variant &variant, const QPalette &palette) {
    // The background is the foreground's own hue at low opacity.
    const auto tinted = [&](QColor color, double opacity) {
        return Colors{color, ColorTokens::withOpacity(color, opacity)};
    };
    switch (variant.kind) {
    case Variant::Kind::status:
        return tinted(variant.statusColor, 0.12);
    case Variant::Kind::info:
        return tinted(ColorTokens::color(ColorTokens::Accent::primary, palette), 0.08);
    case Variant::Kind::caution:
        return tinted(ColorTokens::color(ColorTokens::Accent::warning, palette), 0.12);
    case Variant::Kind::danger:
        return tinted(ColorTokens::color(ColorTokens::Accent::danger, palette), 0.12);
    case Variant::Kind::neutral:
        // The divider is already translucent, so the factors multiply: on a light palette with
        // opaque text, 0.14 * 0.35 leaves about 0.05.
        return {ColorTokens::color(ColorTokens::Content::secondary, palette),
                ColorTokens::withOpacity(ColorTokens::color(ColorTokens::Surface::divider, palette), 0.35)};
    }
    return {};
}

QSize Badge::sizeHint() const {
    const QFontMetricsF metrics(TypeTokens::font(TypeTokens::monoMicro, font()));
    // Rounded up so that the text is not cut short: an advance of 30.2 gives 31 + 16 = 47 pixels.
    return {static_cast<int>(std::ceil(metrics.horizontalAdvance(text_))) + 2 * SpaceTokens::s3, kHeight};
}

void Badge::paintEvent(QPaintEvent *) {
    const Colors colours = colors(variant_, palette());
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), RadiusTokens::sm, RadiusTokens::sm);
    painter.fillPath(shape, colours.background);
    painter.setClipPath(shape);
    painter.setPen(colours.foreground);
    // Has to be the font that sizeHint() measures, or the text would no longer fit the width.
    painter.setFont(TypeTokens::font(TypeTokens::monoMicro, font()));
    painter.drawText(rect().adjusted(SpaceTokens::s3, 0, -SpaceTokens::s3, 0), Qt::AlignCenter, text_);
}

} // namespace quillmoor::design
