#include "Localization/ByteCountText.h"

#include <cmath>

namespace quillmoor::core {

namespace {

double roundedIn(double bytes, int unit) {
    const double scale = std::pow(10.0, unit - 1);
    return std::round(bytes / std::pow(1024.0, unit) * scale) / scale;
}

}  // namespace

QString byteCountText(double bytes, ByteUnit smallest, ByteUnit largest, const QLocale &locale) {
    // A unit shows at most three whole digits: what would read 1,000 or more moves to the next unit, as the
    // platform's byte formatters do ("1 MB", not "1,000 kB"). Only the largest unit grows beyond that.
    int unit = static_cast<int>(smallest);
    while (unit < static_cast<int>(largest) && roundedIn(bytes, unit) >= 1000.0) ++unit;
    static const char *const names[] = {"B", "kB", "MB", "GB"};
    return locale.toString(roundedIn(bytes, unit), 'f', QLocale::FloatingPointShortest) + QLatin1Char(' ') +
           QLatin1String(names[unit]);
}

}  // namespace quillmoor::core
