/*
 * Turns byte counts into short texts by choosing a unit from one table, dividing by it and
 * dropping trailing zeros. memoryString chooses the unit for a single value, while axisUnitBytes
 * and inUnit split that work so that all labels of an axis can share one unit. toByteCount brings
 * a double into the integer range that memoryString takes. Nothing is kept between calls.
 */
#include "Chart/ByteCountFormatter.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace quillmoor::design {

namespace {
struct Unit {
    const char *name;
    double bytes;
    int decimals;
};
// Must stay in ascending order: memoryString climbs it step by step, and axisUnitBytes keeps the
// last entry that fits.
constexpr std::array<Unit, 3> kUnits{
    {{"kB", 1024.0, 0}, {"MB", 1024.0 * 1024.0, 1}, {"GB", 1024.0 * 1024.0 * 1024.0, 2}}};

QString trimmedNumber(double value, int decimals, const QLocale &locale) {
    QString text = locale.toString(value, 'f', decimals);
    // Only a fraction may be trimmed, or "100" would shrink to "1". With two decimals "1.50"
    // becomes "1.5", and "2.00" loses its zeros and then its point.
    if (decimals > 0) {
        const QString point = locale.decimalPoint();
        const QString zero = locale.zeroDigit();
        while (text.endsWith(zero)) {
            text.chop(zero.size());
        }
        if (text.endsWith(point)) {
            text.chop(point.size());
        }
    }
    return text;
}
} // namespace

QString ByteCountFormatter::memoryString(qint64 bytes, const QLocale &locale) {
    const double value = static_cast<double>(std::max<qint64>(bytes, 0));
    std::size_t unit = 0;
    while (unit + 1 < kUnits.size() && value >= kUnits[unit + 1].bytes) {
        ++unit;
    }
    // 1023.96 MB would read "1,024 MB": carry into the next unit instead.
    const double scale = std::pow(10.0, kUnits[unit].decimals);
    // For 1023.96 MB the scale is 10: 10239.6 rounds to 10240, which gives 1024, so the unit
    // becomes GB and the text "1 GB".
    if (unit + 1 < kUnits.size() && std::round(value / kUnits[unit].bytes * scale) / scale >= 1024.0) {
        ++unit;
    }
    return trimmedNumber(value / kUnits[unit].bytes, kUnits[unit].decimals, locale) + QLatin1Char(' ') +
           QLatin1String(kUnits[unit].name);
}

double ByteCountFormatter::axisUnitBytes(double maximumBytes) {
    double unit = kUnits.front().bytes;
    for (const Unit &candidate : kUnits) {
        if (std::isfinite(maximumBytes) && maximumBytes >= candidate.bytes) {
            unit = candidate.bytes;
        }
    }
    return unit;
}

QString ByteCountFormatter::inUnit(double amount, double unitBytes, int decimals, const QLocale &locale) {
    const char *name = kUnits.front().name;
    for (const Unit &candidate : kUnits) {
        // Exact comparison works for sizes from axisUnitBytes, which returns table values
        // unchanged; a size that matches no entry is named kB.
        if (candidate.bytes == unitBytes) {
            name = candidate.name;
        }
    }
    return trimmedNumber(amount, std::max(decimals, 0), locale) + QLatin1Char(' ') + QLatin1String(name);
}

qint64 ByteCountFormatter::toByteCount(double value) {
    if (std::isnan(value)) {
        return 0;
    }
    // 2^63 is exactly representable; anything at or above it would overflow the conversion.
    constexpr double limit = 9223372036854775808.0;
    // These two comparisons also catch the infinities, so the cast below sees only values that
    // fit.
    if (value >= limit) {
        return std::numeric_limits<qint64>::max();
    }
    if (value <= -limit) {
        return std::numeric_limits<qint64>::min();
    }
    return static_cast<qint64>(value);
}

} // namespace quillmoor::design
