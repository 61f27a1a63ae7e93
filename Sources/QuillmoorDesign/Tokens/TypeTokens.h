// Fonts of the interface, sized relative to the application font so they follow the user's text size.
#pragma once

#include <QFont>

namespace quillmoor::design {

enum class TypeToken { display, title, body, bodyEmph, caption, captionTiny, mono, monoTab, monoMicro, largeTitle };

namespace TypeTokens {
inline constexpr TypeToken display = TypeToken::display;
inline constexpr TypeToken title = TypeToken::title;
inline constexpr TypeToken body = TypeToken::body;
inline constexpr TypeToken bodyEmph = TypeToken::bodyEmph;
inline constexpr TypeToken caption = TypeToken::caption;
inline constexpr TypeToken captionTiny = TypeToken::captionTiny;
inline constexpr TypeToken mono = TypeToken::mono;
inline constexpr TypeToken monoTab = TypeToken::monoTab;
inline constexpr TypeToken monoMicro = TypeToken::monoMicro;
// The platform's large-title style, for symbols that stand in for pictures (empty and loading states).
inline constexpr TypeToken largeTitle = TypeToken::largeTitle;

// Built once per token and base font, then shared.
QFont font(TypeToken token, const QFont &base);
// The same against the application font.
QFont font(TypeToken token);
} // namespace TypeTokens

} // namespace quillmoor::design
