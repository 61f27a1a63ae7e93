/*
 * Formats estimated figures as text. Numbers are printed without regard to the locale and then go
 * through mark(), which adds the tilde or substitutes the dash.
 */
#include "Inspection/ApproximateFormat.h"

#include "Inspection/InspectorTexts.h"

namespace quillmoor::core::ApproximateFormat {

namespace {
const QString kDash = QStringLiteral("\u2014");
}

// Marking twice changes nothing: "5" becomes "~5", and "~5" and the dash come back as they are.
QString mark(const QString &text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() || trimmed == kDash) {
        return kDash;
    }
    if (trimmed.startsWith(QLatin1Char('~'))) {
        return trimmed;
    }
    return QLatin1Char('~') + trimmed;
}

// A negative digit count is taken as 0, so 12.345 with -1 gives "~12%".
QString percent(double value, int fractionDigits) {
    // QString::number never follows the locale, unlike the locale's own toString.
    return mark(QString::number(value, 'f', fractionDigits < 0 ? 0 : fractionDigits) + QLatin1Char('%'));
}

QString integer(int64_t value) { return mark(QString::number(value)); }

QString approxLabel(const QString &text) {
    return inspectorText("inspector.approx.label", "%1 (approx.)").arg(text);
}

}  // namespace quillmoor::core::ApproximateFormat
