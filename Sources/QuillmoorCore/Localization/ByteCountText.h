// The byte-count text both byte formatters share: a 1024-based unit with fewer decimals for smaller units.
#pragma once

#include <QLocale>
#include <QString>

namespace quillmoor::core {

enum class ByteUnit { kilobyte = 1, megabyte = 2, gigabyte = 3 };

// `bytes` in the smallest allowed unit where it reads below 1,000 (the largest allowed unit beyond that),
// rounded half away from zero to 0 (kB), 1 (MB) or 2 (GB) decimals, trailing zeros dropped.
QString byteCountText(double bytes, ByteUnit smallest, ByteUnit largest, const QLocale &locale);

}  // namespace quillmoor::core
