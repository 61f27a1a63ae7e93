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
    for (const QlmDensity density : kAllDensities) {
        if (raw == rawValue(density)) {
            return density;
        }
    }
    return std::nullopt;
}

int rowHeight(QlmDensity density) {
    switch (density) {
    case QlmDensity::compact:
        return 22;
    case QlmDensity::comfortable:
        return 26;
    case QlmDensity::roomy:
        return 32;
    }
    return 26;
}

int indentStep(QlmDensity density) {
    switch (density) {
    case QlmDensity::compact:
        return 14;
    case QlmDensity::comfortable:
        return 16;
    case QlmDensity::roomy:
        return 20;
    }
    return 16;
}

QlmDensity resolvedDensity(QlmDensity preferred, ContentSizeCategory sizeCategory) {
    return sizeCategory >= ContentSizeCategory::extraExtraLarge ? QlmDensity::roomy : preferred;
}

} // namespace quillmoor::design
