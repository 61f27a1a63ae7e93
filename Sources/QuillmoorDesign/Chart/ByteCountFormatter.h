// Byte counts in binary multiples, shown in kB, MB or GB only (never bytes or TB), like a memory figure.
// The unit names are spelled as the core's byte texts spell them, so a chart and a field row agree.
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

    static constexpr double kilobyte = 1024.0;
    // The unit an axis up to `maximumBytes` is labelled in: the largest one the top reaches, kB at least.
    static double axisUnitBytes(double maximumBytes);
    // `amount` of `unitBytes` with up to `decimals` decimals (trailing zeros dropped) and the unit's name: "0.5 MB".
    static QString inUnit(double amount, double unitBytes, int decimals, const QLocale &locale = QLocale());
};

} // namespace quillmoor::design
