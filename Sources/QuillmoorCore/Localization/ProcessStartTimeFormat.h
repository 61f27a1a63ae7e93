// A process's start time in a tree row: the time of day only, medium style of the locale.
#pragma once

#include <QLocale>
#include <QString>
#include <QTimeZone>
#include <cstdint>

namespace quillmoor::core {

class ProcessStartTimeFormat {
public:
    // "—" for 0 (start time unknown).
    static QString rowString(uint64_t unixMs);
    static QString rowString(uint64_t unixMs, const QLocale &locale, const QTimeZone &zone);
    // The locale's time format with seconds and without the zone name.
    static QString mediumTimeFormat(const QLocale &locale);
};

}  // namespace quillmoor::core
