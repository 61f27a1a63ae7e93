/*
 * Pins the text shown for memory sizes, network rates and process start times. Each size or rate
 * is formatted in both US English and German, so decimal and grouping separators are checked along
 * with the rounding. Units step by 1024, yet the next unit takes over before a number would read
 * 1,000. The locale and time zone are passed in, so the session's own settings do not decide the
 * result.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Localization/MemoryByteFormat.h"
#include "Localization/NetworkByteFormat.h"
#include "Localization/ProcessStartTimeFormat.h"

using namespace quillmoor::core;

namespace {

const QLocale english(QLocale::English, QLocale::UnitedStates);
const QLocale german(QLocale::German, QLocale::Germany);

TEST(MemoryByteFormatTest, MegabytesAndGigabytesInTheLocale) {
    // 52429 bytes is just over 0.05 MB, enough to round up to 0.1, while 1000 bytes rounds to 0.
    // 1000 MB is 0.977 GB and reads 0.98, as gigabytes keep two decimals and megabytes one;
    // trailing zeros are dropped.
    const struct {
        uint64_t bytes;
        const char *en;
        const char *de;
    } cases[] = {
        {0, "0 MB", "0 MB"},
        {4u << 20, "4 MB", "4 MB"},
        {(25u << 20) / 2, "12.5 MB", "12,5 MB"},
        {1000, "0 MB", "0 MB"},
        {52429, "0.1 MB", "0,1 MB"},
        {(999u << 20) + (9u << 20) / 10, "999.9 MB", "999,9 MB"},
        // What would read 1,000 MB or more is already shown in the next unit.
        {(1023u << 20) + (1u << 19), "1 GB", "1 GB"},
        {1000ull << 20, "0.98 GB", "0,98 GB"},
        {1ull << 30, "1 GB", "1 GB"},
        {(1ull << 30) * 3 / 2, "1.5 GB", "1,5 GB"},
        {(1ull << 30) + (1ull << 30) / 1000, "1 GB", "1 GB"},
        {1ull << 42, "4,096 GB", "4.096 GB"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(MemoryByteFormat::string(c.bytes, english), QString::fromUtf8(c.en)) << c.bytes;
        EXPECT_EQ(MemoryByteFormat::string(c.bytes, german), QString::fromUtf8(c.de)) << c.bytes;
    }
}

TEST(NetworkByteFormatTest, RatesBelowHalfAKilobyteAreZeroAndAUnitNeverReadsAThousand) {
    // NaN makes every ordered comparison false, so a plain "less than" test would let it through;
    // it has to read as zero, like a negative rate.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // 511.5 / 1024 is 0.4995, which alone would round to 0; the expected 1 fits rounding to whole
    // bytes first, giving 512, and then half up. 999.5 kB would round to 1000, so it moves on to
    // 0.976 MB, which reads 1 at one decimal.
    const struct {
        double rate;
        const char *en;
        const char *de;
    } cases[] = {
        {511.4, "0 kB/s", "0 kB/s"},
        {-5, "0 kB/s", "0 kB/s"},
        {nan, "0 kB/s", "0 kB/s"},
        {511.5, "1 kB/s", "1 kB/s"},
        {1536, "2 kB/s", "2 kB/s"},
        {1024.0 * 999.4, "999 kB/s", "999 kB/s"},
        // A unit never reads 1,000 or more: the next one takes over, as the platform's formatter does.
        {1024.0 * 999.5, "1 MB/s", "1 MB/s"},
        {1024.0 * 1000, "1 MB/s", "1 MB/s"},
        {1024.0 * 1001, "1 MB/s", "1 MB/s"},
        {1024.0 * 1023.4, "1 MB/s", "1 MB/s"},
        {1024.0 * 1024 * 999.94, "999.9 MB/s", "999,9 MB/s"},
        {1024.0 * 1024 * 999.96, "0.98 GB/s", "0,98 GB/s"},
        // The largest unit has nowhere to go.
        {1024.0 * 1024 * 1024 * 2048, "2,048 GB/s", "2.048 GB/s"},
        {1024.0 * 1024 * 2.25, "2.3 MB/s", "2,3 MB/s"},
        {1024.0 * 1024 * 1024 * 1.125, "1.13 GB/s", "1,13 GB/s"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(NetworkByteFormat::rateString(c.rate, english), QString::fromUtf8(c.en)) << c.rate;
        EXPECT_EQ(NetworkByteFormat::rateString(c.rate, german), QString::fromUtf8(c.de)) << c.rate;
    }
}

TEST(ProcessStartTimeFormatTest, TimeOfDayOnly) {
    const QTimeZone utc = QTimeZone::utc();
    const QTimeZone berlin("Europe/Berlin");
    // A start time of 0 gives a lone em dash, not the midnight that began 1970.
    EXPECT_EQ(ProcessStartTimeFormat::rowString(0, english, utc), QString(QChar(0x2014)));
    // 1700000000123 ms is 2023-11-14 22:13:20.123 UTC.
    EXPECT_EQ(ProcessStartTimeFormat::rowString(1'700'000'000'123, english, utc), QStringLiteral("10:13:20 PM"));
    EXPECT_EQ(ProcessStartTimeFormat::rowString(1'700'000'000'123, german, utc), QStringLiteral("22:13:20"));
    // The zone is invalid on a system without data for it, so the check is then skipped. Berlin is
    // one hour ahead of UTC in November.
    if (berlin.isValid()) {
        EXPECT_EQ(ProcessStartTimeFormat::rowString(1'700'000'000'123, german, berlin), QStringLiteral("23:13:20"));
    }
    // In a Qt time format, t stands for the time zone, which the row leaves out.
    EXPECT_FALSE(ProcessStartTimeFormat::mediumTimeFormat(english).contains(QLatin1Char('t')));
}

}  // namespace
