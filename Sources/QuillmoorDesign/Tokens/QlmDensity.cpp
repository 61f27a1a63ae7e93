/*
 * Maps a row density to its stored name and its pixel lengths, and a stored name back to a
 * density.
 */
#include "Tokens/QlmDensity.h"

namespace quillmoor::design {

QString rawValue(QlmDensity density) {
    switch (density) {
    case QlmDensity::compact:
        return QStringLiteral("compact");
    case QlmDensity::comfortable:
        return QStringLiteral("comfortable");
    case QlmDensity::roomy:
        return QStringLiteral("roomy");
    }
    return QStringLiteral("comfortable");
}

std::optional<QlmDensity> densityFromRawValue(QStringView raw) {
    // Comparing against rawValue() keeps reading and writing in step, but a density left out of
    // kAllDensities could be written and not read back.
    for (const QlmDensity density : kAllDensities) {
        if (raw == rawValue(density)) {
            return density;
        }
    }
    return std::nullopt;
}

namespace {
struct DensityLengths {
    int rowHeight;
    int indentStep;
};

DensityLengths lengths(QlmDensity density) {
    switch (density) {
    case QlmDensity::compact:
        return {22, 14};
    case QlmDensity::comfortable:
        return {26, 16};
    case QlmDensity::roomy:
        return {32, 20};
    }
    // Same lengths as comfortable, matching the fallback in rawValue().
    return {26, 16};
}
} // namespace

int rowHeight(QlmDensity density) {
    return lengths(density).rowHeight;
}

int indentStep(QlmDensity density) {
    return lengths(density).indentStep;
}

QlmDensity resolvedDensity(QlmDensity preferred, ContentSizeCategory sizeCategory) {
    // Relies on the enum running from smallest to largest: compact stays compact at extraLarge and
    // becomes roomy at extraExtraLarge.
    return sizeCategory >= ContentSizeCategory::extraExtraLarge ? QlmDensity::roomy : preferred;
}

} // namespace quillmoor::design
