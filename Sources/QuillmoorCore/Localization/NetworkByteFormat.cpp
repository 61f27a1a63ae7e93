#include "Localization/NetworkByteFormat.h"

#include <cmath>

#include "Localization/ByteCountText.h"

namespace quillmoor::core {

QString NetworkByteFormat::rateString(double bytesPerSecond) { return rateString(bytesPerSecond, QLocale()); }

QString NetworkByteFormat::rateString(double bytesPerSecond, const QLocale &locale) {
    // Negative and NaN rates read as nothing moving; an infinite one is shown at the largest finite size.
    double rate = (std::isnan(bytesPerSecond) || bytesPerSecond < 0) ? 0.0 : bytesPerSecond;
    if (std::isinf(rate)) rate = 9.2e18;
    rate = std::round(rate);
    if (rate < 512) return QStringLiteral("0 kB/s");
    return byteCountText(rate, ByteUnit::kilobyte, ByteUnit::gigabyte, locale) + QStringLiteral("/s");
}

}  // namespace quillmoor::core
