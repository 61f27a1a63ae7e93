/*
 * Formats a memory size through byteCountText with megabytes as the smallest unit, so 512 kB reads
 * as 0.5 MB in an English locale.
 */
#include "Localization/MemoryByteFormat.h"

#include "Localization/ByteCountText.h"

namespace quillmoor::core {

QString MemoryByteFormat::string(uint64_t bytes) { return string(bytes, QLocale()); }

QString MemoryByteFormat::string(uint64_t bytes, const QLocale &locale) {
    return byteCountText(static_cast<double>(bytes), ByteUnit::megabyte, ByteUnit::gigabyte, locale);
}

}  // namespace quillmoor::core
