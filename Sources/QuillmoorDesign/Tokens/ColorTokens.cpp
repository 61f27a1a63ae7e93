/*
 * Turns a colour role into a concrete colour for a palette. color() looks the palette up in a
 * small cache, and on a miss resolve() fills a complete set from palette roles, the text colour at
 * reduced opacity and named colours. The named colours come from a JSON resource parsed on first
 * use. Both the table and the cache are function-local statics, and the cache has no lock.
 */
#include "Tokens/ColorTokens.h"

#include "Bundle/DesignResourceBundle.h"

#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <array>
#include <utility>
#include <vector>

namespace quillmoor::design::ColorTokens {

namespace {

using ColorPair = std::pair<QColor, QColor>; // light, dark
using ResolvedSet = std::array<QColor, kColorTokenCount>;

// Parsed once and then kept, so a resource that can't be read or parsed leaves the table empty for
// the rest of the run and every named colour falls back.
const QHash<QString, ColorPair> &namedTable() {
    static const QHash<QString, ColorPair> table = [] {
        QHash<QString, ColorPair> result;
        const auto json =
            QuillmoorDesignBundle::resources().readResource(QStringLiteral("Colors"), QStringLiteral("json"));
        if (!json) {
            return result;
        }
        const QJsonObject object = QJsonDocument::fromJson(*json).object();
        for (auto it = object.begin(); it != object.end(); ++it) {
            const QJsonObject entry = it.value().toObject();
            const QColor light = QColor::fromString(entry.value(QStringLiteral("light")).toString());
            const QColor dark = QColor::fromString(entry.value(QStringLiteral("dark")).toString());
            // An entry is kept only when both halves parse, so a lookup can't hand out an invalid
            // colour for one appearance.
            if (light.isValid() && dark.isValid()) {
                result.insert(it.key(), {light, dark});
            }
        }
        return result;
    }();
    return table;
}

// Each token needs its own put() here: a slot that is skipped holds a default, invalid QColor.
// Palette roles are read from the Active group, so the result is the same for focused and
// unfocused windows.
ResolvedSet resolve(const QPalette &palette) {
    const bool dark = isDark(palette);
    const QColor text = palette.color(QPalette::Active, QPalette::WindowText);
    // A missing named colour still has to be visible: it reads as secondary text.
    const auto named = [&](const char *name) {
        return namedColor(QString::fromLatin1(name), dark).value_or(withOpacity(text, 0.55));
    };
    ResolvedSet set;
    const auto put = [&set](ColorToken token, QColor value) { set[static_cast<std::size_t>(token)] = value; };
    put(ColorToken::surfaceCanvas, palette.color(QPalette::Active, QPalette::Window));
    put(ColorToken::surfaceCanvasElevated, palette.color(QPalette::Active, QPalette::Base));
    put(ColorToken::surfaceDivider, withOpacity(text, dark ? 0.18 : 0.14));
    put(ColorToken::surfaceRowHover, withOpacity(text, 0.10));
    put(ColorToken::surfaceScrimFrozen, named("qlm.surface.scrim.frozen"));
    put(ColorToken::contentPrimary, text);
    put(ColorToken::contentSecondary, withOpacity(text, 0.55));
    put(ColorToken::contentTertiary, withOpacity(text, 0.30));
    put(ColorToken::contentQuaternary, withOpacity(text, 0.10));
    put(ColorToken::contentInverse, palette.color(QPalette::Active, QPalette::HighlightedText));
    put(ColorToken::contentLink, palette.color(QPalette::Active, QPalette::Link));
    put(ColorToken::statusStopped, named("qlm.status.stopped"));
    put(ColorToken::statusZombie, named("qlm.status.zombie"));
    put(ColorToken::statusUnknown, named("qlm.status.unknown"));
    put(ColorToken::accentPrimary, palette.color(QPalette::Active, QPalette::Highlight));
    put(ColorToken::accentWarning, named("system.orange"));
    put(ColorToken::accentDanger, named("system.red"));
    put(ColorToken::accentSuccess, named("system.green"));
    put(ColorToken::deltaSpawned, named("qlm.delta.spawned"));
    put(ColorToken::deltaSpawnedBg, named("qlm.delta.spawned.bg"));
    put(ColorToken::deltaTerminated, named("qlm.delta.terminated"));
    return set;
}

} // namespace

bool isDark(const QPalette &palette) {
    // Exactly 0.5 counts as light. A window colour of 32, 32, 32 has lightness 0.125 and is dark.
    return palette.color(QPalette::Active, QPalette::Window).lightnessF() < 0.5;
}

std::optional<QColor> namedColor(const QString &name, bool dark) {
    const auto &table = namedTable();
    const auto it = table.constFind(name);
    if (it == table.constEnd()) {
        return std::nullopt;
    }
    return dark ? it->second : it->first;
}

QColor color(ColorToken token, const QPalette &palette) {
    // Widgets paint on the GUI thread only; a handful of palettes are alive at a time.
    static std::vector<std::pair<qint64, ResolvedSet>> cache;
    // Qt gives a modified palette a new cache key, so a palette change misses here and is resolved
    // afresh.
    const qint64 key = palette.cacheKey();
    auto it = std::find_if(cache.begin(), cache.end(), [key](const auto &entry) { return entry.first == key; });
    if (it == cache.end()) {
        // Stale palettes are never removed singly; the 17th distinct one empties the cache and
        // becomes its only entry.
        if (cache.size() >= 16) {
            cache.clear();
        }
        cache.emplace_back(key, resolve(palette));
        // Taken anew because emplace_back may have moved the storage.
        it = cache.end() - 1;
    }
    return it->second[static_cast<std::size_t>(token)];
}

QColor withOpacity(QColor color, double opacity) {
    // Scales the alpha already there instead of replacing it: a colour at 0.5 with opacity 0.12
    // ends at 0.06.
    color.setAlphaF(static_cast<float>(color.alphaF() * opacity));
    return color;
}

} // namespace quillmoor::design::ColorTokens
