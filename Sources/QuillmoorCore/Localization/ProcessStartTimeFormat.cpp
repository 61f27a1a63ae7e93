/*
 * Shows a Unix millisecond timestamp as a time of day, converted to the given zone and printed
 * with a format derived from the locale's long one.
 */
#include "Localization/ProcessStartTimeFormat.h"

#include <QDateTime>
#include <QRegularExpression>
#include <climits>

namespace quillmoor::core {

QString ProcessStartTimeFormat::mediumTimeFormat(const QLocale &locale) {
    // Qt has short (no seconds) and long (with zone) styles; medium is long without the zone.
    const QString longFormat = locale.timeFormat(QLocale::LongFormat);
    QString format;
    bool quoted = false;
    for (const QChar c : longFormat) {
        if (c == QLatin1Char('\'')) quoted = !quoted;
        // Outside quotes, t stands for the zone: "HH:mm:ss tttt" loses it here and its trailing
        // blank in simplified(), while a t within quoted literal text is kept.
        if (!quoted && c == QLatin1Char('t')) continue;
        format.append(c);
    }
    // A format such as "h:mm:ss (t)" is left with empty parentheses once the t is gone.
    static const QRegularExpression emptyParens(QStringLiteral("\\(\\s*\\)"));
    format.remove(emptyParens);
    return format.simplified();
}

QString ProcessStartTimeFormat::rowString(uint64_t unixMs) {
    return rowString(unixMs, QLocale(), QTimeZone::systemTimeZone());
}

QString ProcessStartTimeFormat::rowString(uint64_t unixMs, const QLocale &locale, const QTimeZone &zone) {
    if (unixMs == 0) return QString(QChar(0x2014));
    // Without the clamp, a value above INT64_MAX would turn negative in the cast.
    const qint64 ms = unixMs > static_cast<uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<qint64>(unixMs);
    const QDateTime instant = QDateTime::fromMSecsSinceEpoch(ms, zone);
    return locale.toString(instant.time(), mediumTimeFormat(locale));
}

}  // namespace quillmoor::core
