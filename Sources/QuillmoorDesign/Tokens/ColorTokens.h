// Colour roles of the interface, resolved from the widget's palette plus the bundle's light/dark table.
#pragma once

#include <QColor>
#include <QPalette>
#include <QString>
#include <optional>

namespace quillmoor::design {

enum class ColorToken {
    surfaceCanvas,
    surfaceCanvasElevated,
    surfaceDivider,
    surfaceRowHover,
    surfaceScrimFrozen,
    contentPrimary,
    contentSecondary,
    contentTertiary,
    contentQuaternary,
    contentInverse,
    contentLink,
    statusStopped,
    statusZombie,
    statusUnknown,
    accentPrimary,
    accentWarning,
    accentDanger,
    accentSuccess,
    deltaSpawned,
    deltaSpawnedBg,
    deltaTerminated,
};
inline constexpr int kColorTokenCount = static_cast<int>(ColorToken::deltaTerminated) + 1;

namespace ColorTokens {

namespace Surface {
inline constexpr ColorToken canvas = ColorToken::surfaceCanvas;
inline constexpr ColorToken canvasElevated = ColorToken::surfaceCanvasElevated;
inline constexpr ColorToken divider = ColorToken::surfaceDivider;
inline constexpr ColorToken rowHover = ColorToken::surfaceRowHover;
inline constexpr ColorToken scrimFrozen = ColorToken::surfaceScrimFrozen;
} // namespace Surface
namespace Content {
inline constexpr ColorToken primary = ColorToken::contentPrimary;
inline constexpr ColorToken secondary = ColorToken::contentSecondary;
inline constexpr ColorToken tertiary = ColorToken::contentTertiary;
inline constexpr ColorToken quaternary = ColorToken::contentQuaternary;
inline constexpr ColorToken inverse = ColorToken::contentInverse;
inline constexpr ColorToken link = ColorToken::contentLink;
} // namespace Content
namespace Status {
inline constexpr ColorToken stopped = ColorToken::statusStopped;
inline constexpr ColorToken zombie = ColorToken::statusZombie;
inline constexpr ColorToken unknown = ColorToken::statusUnknown;
} // namespace Status
namespace Accent {
inline constexpr ColorToken primary = ColorToken::accentPrimary;
inline constexpr ColorToken warning = ColorToken::accentWarning;
inline constexpr ColorToken danger = ColorToken::accentDanger;
inline constexpr ColorToken success = ColorToken::accentSuccess;
} // namespace Accent
namespace Delta {
inline constexpr ColorToken spawned = ColorToken::deltaSpawned;
inline constexpr ColorToken spawnedBg = ColorToken::deltaSpawnedBg;
inline constexpr ColorToken terminated = ColorToken::deltaTerminated;
} // namespace Delta

// Dark appearance is read from the lightness of the palette's window colour.
bool isDark(const QPalette &palette);
// The table entry for a named colour ("qlm.status.stopped"...) in the given appearance, if the bundle has it.
std::optional<QColor> namedColor(const QString &name, bool dark);
// Resolved once per palette and reused; call again after a palette change.
QColor color(ColorToken token, const QPalette &palette);
QColor withOpacity(QColor color, double opacity);

} // namespace ColorTokens

} // namespace quillmoor::design
