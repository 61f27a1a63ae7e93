// Byte counts in binary multiples, shown in KB, MB or GB only (never bytes or TB), like a memory figure.
#pragma once

#include <QLocale>
#include <QString>

namespace quillmoor::design {

class ByteCountFormatter {
public:
    // Whole kilobytes, one decimal for megabytes, two for gigabytes; trailing zeros are dropped.
    static QString memoryString(qint64 bytes, const QLocale &locale = QLocale());
    // A double measurement as a whole byte count, towards zero; non-finite and out-of-range values are clamped
    // so the conversion is always defined (NaN counts as zero).
    static qint64 toByteCount(double value);
};

} // namespace quillmoor::design
