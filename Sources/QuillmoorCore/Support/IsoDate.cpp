#include "Support/IsoDate.h"

#include <QRegularExpression>

#include <algorithm>

namespace quillmoor::core {

namespace {

// 0001-01-01T00:00:00.000Z and 9999-12-31T23:59:59.999Z: four-digit years, the only ones the text form has.
constexpr qint64 kFirstWritableMs = -62'135'596'800'000;
constexpr qint64 kLastWritableMs = 253'402'300'799'999;

}  // namespace

QString IsoDate::format(const QDateTime &instant, Precision precision) {
    // Whole seconds toward the past, so a fraction is dropped even before 1970.
    const qint64 ms = std::clamp(instant.toMSecsSinceEpoch(), kFirstWritableMs, kLastWritableMs);
    const qint64 seconds = ms >= 0 ? ms / 1000 : (ms - 999) / 1000;
    const QDateTime utc = QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC);
    const QDate date = utc.date();
    const QTime time = utc.time();
    // Explicit digits: no locale may touch a date the format fixes.
    QString text = QString::asprintf("%04d-%02d-%02dT%02d:%02d:%02d", date.year(), date.month(), date.day(), time.hour(),
                                     time.minute(), time.second());
    if (precision == Precision::milliseconds) text += QString::asprintf(".%03d", static_cast<int>(ms - seconds * 1000));
    return text + QLatin1Char('Z');
}

std::optional<QDateTime> IsoDate::parse(const QString &text) {
    static const QRegularExpression shape(
        QStringLiteral("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}(\\.\\d{1,9})?(Z|[+-]\\d{2}:\\d{2})$"));
    if (!shape.match(text).hasMatch()) return std::nullopt;
    QString normalised = text;
    // Qt reads at most milliseconds; longer fractions are cut to three digits.
    const qsizetype dot = normalised.indexOf(QLatin1Char('.'));
    if (dot >= 0) {
        qsizetype end = dot + 1;
        while (end < normalised.size() && normalised.at(end).isDigit()) ++end;
        if (end - dot - 1 > 3) normalised.remove(dot + 4, end - dot - 4);
    }
    QDateTime parsed = QDateTime::fromString(normalised, Qt::ISODateWithMs);
    if (!parsed.isValid()) return std::nullopt;
    const qint64 ms = parsed.toMSecsSinceEpoch();
    if (ms < kFirstWritableMs || ms > kLastWritableMs) return std::nullopt;
    return parsed.toUTC();
}

}  // namespace quillmoor::core
