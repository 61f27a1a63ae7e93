#include "Support/IsoDate.h"

#include <QRegularExpression>
#include <QTimeZone>

namespace quillmoor::core {

QString IsoDate::format(const QDateTime &instant, Precision precision) {
    QDateTime utc = instant.toUTC();
    if (precision == Precision::seconds) {
        const qint64 ms = utc.toMSecsSinceEpoch();
        const qint64 wholeSeconds = ms >= 0 ? ms / 1000 : (ms - 999) / 1000;
        utc = QDateTime::fromSecsSinceEpoch(wholeSeconds, QTimeZone::utc());
        return utc.toString(Qt::ISODate);
    }
    return utc.toString(Qt::ISODateWithMs);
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
    return parsed.toUTC();
}

}  // namespace quillmoor::core
