#include "Localization/ByteCountText.h"

#include <cmath>

namespace quillmoor::core {

QString byteCountText(double bytes, ByteUnit smallest, ByteUnit largest, const QLocale &locale) {
    int unit = static_cast<int>(smallest);
    while (unit < static_cast<int>(largest) && bytes >= std::pow(1024.0, unit + 1)) ++unit;
    const double value = bytes / std::pow(1024.0, unit);
    const int decimals = unit - 1;
    const double scale = std::pow(10.0, decimals);
    const double rounded = std::round(value * scale) / scale;
    static const char *const names[] = {"B", "kB", "MB", "GB"};
    return locale.toString(rounded, 'f', QLocale::FloatingPointShortest) + QLatin1Char(' ') +
           QLatin1String(names[unit]);
}

}  // namespace quillmoor::core
