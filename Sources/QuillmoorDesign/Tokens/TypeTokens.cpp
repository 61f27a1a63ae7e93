/*
 * Derives each interface font from a base font: styleOf() gives a scale, weight and family choice,
 * build() applies them, and font() caches the result. The one-argument overload reads the
 * application font on each call, so a new application font is followed by the next call.
 */
#include "Tokens/TypeTokens.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QHash>

namespace quillmoor::design::TypeTokens {

namespace {

struct Style {
    double scale; // relative to the body size
    QFont::Weight weight;
    bool monospaced;
};

// Text styles measured against a body size of 13: title-3 15, headline 13 bold, callout 12, caption 11,
// caption-2 10, large title 26.
Style styleOf(TypeToken token) {
    switch (token) {
    case TypeToken::display:
        return {15.0 / 13.0, QFont::DemiBold, false};
    case TypeToken::title:
        return {1.0, QFont::Bold, false};
    case TypeToken::body:
        return {1.0, QFont::Normal, false};
    case TypeToken::bodyEmph:
        return {1.0, QFont::Medium, false};
    case TypeToken::caption:
        return {11.0 / 13.0, QFont::Normal, false};
    case TypeToken::captionTiny:
        return {10.0 / 13.0, QFont::Normal, false};
    case TypeToken::mono:
        return {1.0, QFont::Normal, true};
    case TypeToken::monoTab:
        return {12.0 / 13.0, QFont::Normal, true};
    case TypeToken::monoMicro:
        return {10.0 / 13.0, QFont::Medium, true};
    case TypeToken::largeTitle:
        return {26.0 / 13.0, QFont::Normal, false};
    }
    return {1.0, QFont::Normal, false};
}

QFont build(TypeToken token, const QFont &base) {
    const Style style = styleOf(token);
    // Monospaced tokens take the system's fixed-width font, yet their size is still worked out
    // from the base.
    QFont font = style.monospaced ? QFontDatabase::systemFont(QFontDatabase::FixedFont) : base;
    // Qt reports -1 for a font sized in pixels, so 10 points stands in.
    const double baseSize = base.pointSizeF() > 0 ? base.pointSizeF() : 10.0;
    // With a 10-point base, display comes to 10 * 15 / 13, about 11.5 points.
    font.setPointSizeF(baseSize * style.scale);
    font.setWeight(style.weight);
    if (style.monospaced) {
        font.setStyleHint(QFont::Monospace);
    }
    return font;
}

} // namespace

QFont font(TypeToken token, const QFont &base) {
    static QHash<QString, QFont> cache; // GUI thread only
    // The base font's key covers its attributes, size included, so a different text size gets its
    // own entry. Entries are not removed.
    const QString key = base.key() + QLatin1Char('|') + QString::number(static_cast<int>(token));
    auto it = cache.constFind(key);
    if (it == cache.constEnd()) {
        it = cache.insert(key, build(token, base));
    }
    return *it;
}

QFont font(TypeToken token) {
    return font(token, QGuiApplication::font());
}

} // namespace quillmoor::design::TypeTokens
