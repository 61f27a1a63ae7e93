// Bar slots, axis arithmetic and value texts of the metric history chart.
#include "Chart/ByteCountFormatter.h"
#include "Chart/MetricHistoryChartSupport.h"

#include <gtest/gtest.h>
#include <QSet>
#include <cmath>
#include <limits>

using namespace quillmoor::design;
namespace Support = quillmoor::design::MetricHistoryChartSupport;

namespace {
// Measurements may be infinite or not a number, so the tables below mix these values with ordinary
// ones.
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
} // namespace

// The slot of a sample is its position plus the window size less the number of samples, and that
// offset never drops below zero. The newest sample therefore sits in the last slot while the
// window isn't full.
TEST(MetricHistoryChartSupportTest, PointsRightAlignWithoutTrimming) {
    struct Case {
        QList<double> samples;
        qsizetype window;
        QList<qint64> indices;
    };
    // Two samples in a window of 60 get an offset of 58 and take slots 58 and 59. Three samples in
    // a window of 2 would get -1, so they start at 0 and all three are kept; windows of 0 and -3
    // behave the same way.
    const Case cases[] = {
        {{1, 2, 3}, 5, {2, 3, 4}}, {{1, 2, 3}, 3, {0, 1, 2}}, {{1, 2, 3}, 2, {0, 1, 2}}, {{}, 60, {}}, {{7}, 1, {0}},
        {{4, 5}, 60, {58, 59}},    {{1, 2}, 0, {0, 1}},       {{1, 2}, -3, {0, 1}},
    };
    for (const Case &c : cases) {
        const auto points = Support::points(c.samples, c.window);
        // The sizes must match before the loop, which uses one index for the points, the expected
        // slots and the samples.
        ASSERT_EQ(points.size(), c.indices.size());
        for (qsizetype i = 0; i < points.size(); ++i) {
            EXPECT_EQ(points.at(i), (MetricHistoryChartPoint{i, c.indices.at(i), c.samples.at(i)}));
        }
    }
    EXPECT_EQ(Support::points({7}), (QList<MetricHistoryChartPoint>{{0, 0, 7}}));
    // The slot text is plain digits, without a group separator: 1234, not 1,234.
    EXPECT_EQ((MetricHistoryChartPoint{3, 1234, 0}).slot(), QStringLiteral("1234"));
}

// The maximum is the largest finite sample times 1.15, raised to a floor that depends on the
// style. The floor keeps an empty or idle history from producing an axis of no height.
TEST(MetricHistoryChartSupportTest, AxisMaximumHasHeadroomAndFloor) {
    struct Case {
        QList<double> samples;
        MetricHistoryChartStyle style;
        double expected;
    };
    // A sample of 50 gives 57.5, but 8 gives 9.2 and 8.6 gives 9.89, so both are raised to the
    // percent floor of 10. Negative network samples end at the floor of 1024. NaN and the
    // infinities are skipped, which leaves 20 × 1.15 = 23. The largest double can't take the
    // headroom without overflowing, so it is its own maximum.
    const Case cases[] = {
        {{}, MetricHistoryChartStyle::memoryBytes, 1048576},
        {{50}, MetricHistoryChartStyle::cpuPercent, 57.5},
        {{8}, MetricHistoryChartStyle::cpuPercent, 10},
        {{8.6}, MetricHistoryChartStyle::gpuPercent, 10},
        {{2000}, MetricHistoryChartStyle::networkBytesPerSecond, 2300},
        {{-5, -1}, MetricHistoryChartStyle::networkBytesPerSecond, 1024},
        {{kNaN, 20, kInf}, MetricHistoryChartStyle::cpuPercent, 23},
        {{-kInf, kNaN}, MetricHistoryChartStyle::cpuPercent, 10},
        {{std::numeric_limits<double>::max()},
         MetricHistoryChartStyle::memoryBytes,
         std::numeric_limits<double>::max()},
    };
    for (const Case &c : cases) {
        // The product with 1.15 isn't exact in binary, so the comparison allows a few units in the
        // last place.
        EXPECT_DOUBLE_EQ(Support::yAxisMaximum(c.samples, c.style), c.expected);
    }
}

// Marks start at 0 and go up in even steps as far as the last one that doesn't pass the maximum;
// the maximum itself needn't have a mark.
TEST(MetricHistoryChartSupportTest, AxisMarksAreRoundSteps) {
    struct Case {
        double maximum;
        QList<double> marks;
    };
    // In these rows the step is 2 or 5 times a power of ten. For 57.5 the step is 20 and the marks
    // end at 40, because 60 would lie above the top. Zero, NaN and infinity give the single mark
    // 0, so the list is never empty.
    const Case cases[] = {
        {10, {0, 2, 4, 6, 8, 10}},
        {57.5, {0, 20, 40}},
        {100, {0, 20, 40, 60, 80, 100}},
        {2300, {0, 500, 1000, 1500, 2000}},
        {1, {0, 0.2, 0.4, 0.6, 0.8, 1}},
        {1048576, {0, 200000, 400000, 600000, 800000, 1000000}},
        {0, {0}},
        {kNaN, {0}},
        {kInf, {0}},
    };
    for (const Case &c : cases) {
        const auto marks = Support::axisMarks(c.maximum);
        ASSERT_EQ(marks.size(), c.marks.size()) << c.maximum;
        for (qsizetype i = 0; i < marks.size(); ++i) {
            // Multiples of 0.2 carry rounding errors, hence the small tolerance.
            EXPECT_NEAR(marks.at(i), c.marks.at(i), 1e-9) << c.maximum;
        }
    }
}

TEST(MetricHistoryChartSupportTest, AxisMarksOfTheLargestFiniteValueStayBelowIt) {
    // A bound of maximum × (1 + ε) would overflow to infinity here and never end the marks.
    const double largest = std::numeric_limits<double>::max();
    const auto marks = Support::axisMarks(largest);
    // Both limits matter: at least two marks make a scale, and the upper limit shows that stepping
    // came to an end at a readable number of marks.
    ASSERT_GE(marks.size(), 2);
    ASSERT_LE(marks.size(), 11);
    for (const double mark : marks) {
        EXPECT_TRUE(std::isfinite(mark));
        EXPECT_LE(mark, largest);
    }
}

// Axis labels round percentages to whole numbers, while the spoken value keeps one decimal. Byte
// values read the same in both places.
TEST(MetricHistoryChartSupportTest, ValueTexts) {
    struct Case {
        double value;
        MetricHistoryChartStyle style;
        QString axis;
        QString spoken;
    };
    // A value of 99.6 shows as 100% on the axis but is spoken as 99.6%. Negative byte values read
    // as zero. 1e30 bytes is held at the largest qint64, just under 2^63, and 2^63 / 2^30 is the
    // 8589934592 GB expected here. Values that aren't finite become a dash in every style.
    const Case cases[] = {
        {12.34, MetricHistoryChartStyle::cpuPercent, "12%", "12.3%"},
        {99.6, MetricHistoryChartStyle::cpuPercent, "100%", "99.6%"},
        {0, MetricHistoryChartStyle::gpuPercent, "0%", "0.0%"},
        {0, MetricHistoryChartStyle::networkBytesPerSecond, "0 kB/s", "0 kB/s"},
        {-12, MetricHistoryChartStyle::networkBytesPerSecond, "0 kB/s", "0 kB/s"},
        {2048, MetricHistoryChartStyle::networkBytesPerSecond, "2 kB/s", "2 kB/s"},
        {-1e6, MetricHistoryChartStyle::memoryBytes, "0 kB", "0 kB"},
        {1048576, MetricHistoryChartStyle::memoryBytes, "1 MB", "1 MB"},
        {1.5 * 1048576, MetricHistoryChartStyle::memoryBytes, "1.5 MB", "1.5 MB"},
        {3.25 * 1073741824.0, MetricHistoryChartStyle::memoryBytes, "3.25 GB", "3.25 GB"},
        {1e30, MetricHistoryChartStyle::memoryBytes, "8589934592 GB", "8589934592 GB"},
        {kNaN, MetricHistoryChartStyle::cpuPercent, "—", "—"},
        {kInf, MetricHistoryChartStyle::memoryBytes, "—", "—"},
        {-kInf, MetricHistoryChartStyle::networkBytesPerSecond, "—", "—"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(Support::formatAxisLabel(c.value, c.style, QLocale::c()), c.axis) << c.value;
        EXPECT_EQ(Support::formatAccessibilityValue(c.value, c.style, QLocale::c()), c.spoken) << c.value;
    }
}

// The axis a person reads: every label round in one unit, none repeated. A small network history once read
// "0 KB/s, 1 KB/s, 1 KB/s" and a memory axis "95.4 MB, 190.7 MB, 286.1 MB".
TEST(MetricHistoryChartSupportTest, AxisLabelsAreRoundInOneUnitAndDistinct) {
    struct Case {
        double maximum;
        MetricHistoryChartStyle style;
        QStringList labels;
    };
    // Steps are round in the displayed unit, not in bytes. 1.15 × 2600 is 2990 bytes, about 2.9
    // kB, so the labels stop at 2 kB/s. A kB axis uses whole steps, which leaves only 0 and 1 for
    // a top of 1024, while MB and GB axes may use fractions such as 0.2 or 0.5. GB is the largest
    // unit, so 1.15e15 bytes, roughly 1071021 GB, gets marks up to 1000000 GB.
    const Case cases[] = {
        {1024, MetricHistoryChartStyle::networkBytesPerSecond, {"0 kB/s", "1 kB/s"}},
        {2300, MetricHistoryChartStyle::networkBytesPerSecond, {"0 kB/s", "1 kB/s", "2 kB/s"}},
        {1.15 * 2600, MetricHistoryChartStyle::networkBytesPerSecond, {"0 kB/s", "1 kB/s", "2 kB/s"}},
        {50 * 1024.0, MetricHistoryChartStyle::networkBytesPerSecond,
         {"0 kB/s", "10 kB/s", "20 kB/s", "30 kB/s", "40 kB/s", "50 kB/s"}},
        {1.15 * 3 * 1048576, MetricHistoryChartStyle::networkBytesPerSecond,
         {"0 MB/s", "1 MB/s", "2 MB/s", "3 MB/s"}},
        {1048576, MetricHistoryChartStyle::memoryBytes, {"0 MB", "0.2 MB", "0.4 MB", "0.6 MB", "0.8 MB", "1 MB"}},
        {330.0 * 1048576, MetricHistoryChartStyle::memoryBytes, {"0 MB", "100 MB", "200 MB", "300 MB"}},
        {2.3 * 1073741824.0, MetricHistoryChartStyle::memoryBytes,
         {"0 GB", "0.5 GB", "1 GB", "1.5 GB", "2 GB"}},
        // The tops of histories of 10 GB and of 1e15 bytes, as a selection change brings them.
        {1.15 * 10 * 1073741824.0, MetricHistoryChartStyle::memoryBytes, {"0 GB", "5 GB", "10 GB"}},
        {1.15e15, MetricHistoryChartStyle::memoryBytes,
         {"0 GB", "200000 GB", "400000 GB", "600000 GB", "800000 GB", "1000000 GB"}},
        {57.5, MetricHistoryChartStyle::cpuPercent, {"0%", "20%", "40%"}},
        {57.5, MetricHistoryChartStyle::gpuPercent, {"0%", "20%", "40%"}},
        {10, MetricHistoryChartStyle::gpuPercent, {"0%", "2%", "4%", "6%", "8%", "10%"}},
    };
    for (const Case &c : cases) {
        const Support::Axis axis = Support::axis(c.maximum, c.style, QLocale::c());
        EXPECT_EQ(axis.labels, c.labels) << c.maximum;
        // Marks and labels belong together by index, so neither list may be longer than the other.
        ASSERT_EQ(axis.marks.size(), axis.labels.size());
        for (const double mark : axis.marks) {
            // Converting a round step back to bytes may land a hair above the top, as five steps
            // of 0.2 MB can for 1048576; the relative tolerance admits that and nothing more.
            EXPECT_LE(mark, c.maximum * (1 + 1e-9)) << c.maximum;
        }
    }
    // Marks stay in the samples' measure: the memory axis's second mark is 100 MiB in bytes.
    EXPECT_DOUBLE_EQ(Support::axis(330.0 * 1048576, MetricHistoryChartStyle::memoryBytes, QLocale::c()).marks.at(1),
                     100.0 * 1048576);
    // Every style's labels carry one plain unit: no doubled percent sign, no binary-prefix spelling.
    for (double top = 1; top < 1e16; top *= 3.1) {
        for (const auto style : {MetricHistoryChartStyle::cpuPercent, MetricHistoryChartStyle::gpuPercent,
                                 MetricHistoryChartStyle::memoryBytes, MetricHistoryChartStyle::networkBytesPerSecond}) {
            for (const QString &label : Support::axis(top, style, QLocale::c()).labels) {
                // Ignoring case catches KiB and MIB alike, and the sweep of tops runs through
                // every unit from kB to GB.
                EXPECT_FALSE(label.contains(QStringLiteral("%%")) || label.contains(QStringLiteral("iB"), Qt::CaseInsensitive))
                    << label.toStdString();
            }
        }
    }
    // Follows the locale's digits and never repeats, across a sweep of tops.
    for (double top = 1024; top < 1e12; top *= 1.37) {
        for (const auto style : {MetricHistoryChartStyle::memoryBytes, MetricHistoryChartStyle::networkBytesPerSecond}) {
            const QStringList labels = Support::axis(top, style, QLocale(QLocale::German)).labels;
            // A set drops duplicates, so equal sizes mean that no two labels read the same after
            // rounding.
            EXPECT_EQ(QSet<QString>(labels.begin(), labels.end()).size(), labels.size()) << top;
            // The part after the first space is the unit. The last label serves as the reference,
            // and the zero label has to carry that unit too: "0 MB" on an axis in MB, not "0 kB".
            const QString unit = labels.last().section(QLatin1Char(' '), 1);
            for (const QString &label : labels) {
                EXPECT_EQ(label.section(QLatin1Char(' '), 1), unit) << label.toStdString();
            }
        }
    }
}

// Units are powers of 1024, and the unit is settled with rounding in mind, so a text such as "1024
// kB" never stands where "1 MB" is meant.
TEST(ByteCountFormatterTest, UnitsAndLocale) {
    struct Case {
        qint64 bytes;
        QLocale locale;
        QString expected;
    };
    // One byte less than 1 MiB rounds to 1024 kB and so becomes 1 MB; 1023.97 MB would round to
    // 1024.0 and becomes 1 GB. 1.25 is exact in binary, a true tie at one decimal, and rounds up
    // to 1,3 with the German comma. Trailing zeros are dropped, as in 2,5 GB.
    const Case cases[] = {
        {0, QLocale::c(), "0 kB"},
        {512 * 1024, QLocale::c(), "512 kB"},
        {1024 * 1024 - 1, QLocale::c(), "1 MB"},
        {qint64(1023.97 * 1048576), QLocale::c(), "1 GB"},
        {qint64(1.25 * 1048576), QLocale(QLocale::German), "1,3 MB"},
        {qint64(2.5 * 1073741824.0), QLocale(QLocale::German), "2,5 GB"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ByteCountFormatter::memoryString(c.bytes, c.locale), c.expected) << c.bytes;
    }
    // Conversion to a count accepts every double: NaN counts as 0, values too large stop at the
    // largest qint64, and fractions are cut towards zero, so -7.9 gives -7.
    EXPECT_EQ(ByteCountFormatter::toByteCount(kNaN), 0);
    EXPECT_EQ(ByteCountFormatter::toByteCount(1e300), std::numeric_limits<qint64>::max());
    EXPECT_EQ(ByteCountFormatter::toByteCount(-7.9), -7);
}
