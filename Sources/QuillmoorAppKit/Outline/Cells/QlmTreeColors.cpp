/*
 * Picks the colours that give tree rows their meaning. status() turns a process state into a
 * colour name and hands it to named(), which reads light or dark from the palette, asks the design
 * bundle, and leaves the choice to resolve(). That goes from the bundle's colour to the fixed
 * table and then to the palette's secondary text, so a name unknown to both still gives a colour.
 */
#include "Outline/Cells/QlmTreeColors.h"

#include <QHash>

#include "Tokens/ColorTokens.h"

namespace quillmoor::appkit {

namespace {

struct FallbackEntry {
    QColor light;
    QColor dark;
};

const QHash<QString, FallbackEntry> &fallbackTable() {
    // Built on the first call and kept, so every caller gets a reference to the same table.
    static const QHash<QString, FallbackEntry> table{
        {QStringLiteral("qlm.delta.spawned.bg"), {QColor(47, 143, 78, 20), QColor(91, 203, 122, 31)}},
        {QStringLiteral("qlm.delta.spawned"), {QColor(47, 143, 78), QColor(91, 203, 122)}},
        {QStringLiteral("qlm.delta.terminated"), {QColor(160, 58, 58), QColor(226, 96, 96)}},
        {QStringLiteral("qlm.status.stopped"), {QColor(184, 134, 42), QColor(226, 176, 72)}},
        {QStringLiteral("qlm.status.zombie"), {QColor(160, 58, 58), QColor(226, 96, 96)}},
        {QStringLiteral("qlm.surface.scrim.frozen"), {QColor(0, 0, 0, 10), QColor(255, 255, 255, 10)}},
    };
    return table;
}

}  // namespace

std::optional<QColor> QlmTreeColors::fallback(const QString &name, bool dark) {
    const auto it = fallbackTable().constFind(name);
    // Both calls return the one static table, so this end belongs to the iterator found above.
    if (it == fallbackTable().constEnd()) return std::nullopt;
    return dark ? it->dark : it->light;
}

QColor QlmTreeColors::secondaryLabel(const QPalette &palette) {
    return design::ColorTokens::color(design::ColorTokens::Content::secondary, palette);
}

QColor QlmTreeColors::resolve(const QString &name, bool dark, const std::optional<QColor> &bundleColor,
                              const QPalette &palette) {
    // An empty optional, not a transparent or invalid colour, is what sends the search on to the
    // table.
    if (bundleColor) return *bundleColor;
    if (const auto color = fallback(name, dark)) return *color;
    return secondaryLabel(palette);
}

QColor QlmTreeColors::named(const QString &name, const QPalette &palette) {
    const bool dark = design::ColorTokens::isDark(palette);
    return resolve(name, dark, design::ColorTokens::namedColor(name, dark), palette);
}

QColor QlmTreeColors::status(core::ProcessStatus status, const QPalette &palette) {
    switch (status) {
    case core::ProcessStatus::stopped:
        return named(QStringLiteral("qlm.status.stopped"), palette);
    case core::ProcessStatus::zombie:
        return named(QStringLiteral("qlm.status.zombie"), palette);
    // These states are written out instead of using a default, so a compiler that warns about
    // unhandled enumerators can point out a new one.
    case core::ProcessStatus::running:
    case core::ProcessStatus::sleeping:
    case core::ProcessStatus::unknown:
        break;
    }
    return secondaryLabel(palette);
}

}  // namespace quillmoor::appkit
