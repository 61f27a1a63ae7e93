// Row density of the process tree and the text-size rule that overrides it.
#pragma once

#include <QString>
#include <QStringView>
#include <array>
#include <optional>

namespace quillmoor::design {

enum class QlmDensity { compact, comfortable, roomy };

inline constexpr std::array<QlmDensity, 3> kAllDensities{QlmDensity::compact, QlmDensity::comfortable,
                                                         QlmDensity::roomy};

// The user's text size, smallest first; the accessibility sizes follow the ordinary ones.
enum class ContentSizeCategory {
    extraSmall,
    small,
    medium,
    large,
    extraLarge,
    extraExtraLarge,
    extraExtraExtraLarge,
    accessibilityMedium,
    accessibilityLarge,
    accessibilityExtraLarge,
    accessibilityExtraExtraLarge,
    accessibilityExtraExtraExtraLarge,
};

// The raw value is what the preferences record stores.
QString rawValue(QlmDensity density);
// Exact, case-sensitive match of the raw values.
std::optional<QlmDensity> densityFromRawValue(QStringView raw);
int rowHeight(QlmDensity density);
int indentStep(QlmDensity density);
// From extra-extra-large text up, rows need the roomy height whatever was preferred.
QlmDensity resolvedDensity(QlmDensity preferred, ContentSizeCategory sizeCategory);

} // namespace quillmoor::design
