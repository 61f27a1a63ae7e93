// Bar slots, axis arithmetic and value texts of the metric history chart.
#include "Chart/ByteCountFormatter.h"
#include "Chart/MetricHistoryChartSupport.h"

#include <gtest/gtest.h>
#include <cmath>
#include <limits>

using namespace quillmoor::design;
namespace Support = quillmoor::design::MetricHistoryChartSupport;

namespace {
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
} // namespace

TEST(MetricHistoryChartSupportTest, PointsRightAlignWithoutTrimming) {
    struct Case {
        QList<double> samples;
        qsizetype window;
        QList<qint64> indices;
    };
    const Case cases[] = {
        {{1, 2, 3}, 5, {2, 3, 4}}, {{1, 2, 3}, 3, {0, 1, 2}}, {{1, 2, 3}, 2, {0, 1, 2}}, {{}, 60, {}}, {{7}, 1, {0}},
        {{4, 5}, 60, {58, 59}},    {{1, 2}, 0, {0, 1}},       {{1, 2}, -3, {0, 1}},
    };
    for (const Case &c : cases) {
        const auto points = Support::points(c.samples, c.window);
        ASSERT_EQ(points.size(), c.indices.size());
        for (qsizetype i = 0; i < points.size(); ++i) {
            EXPECT_EQ(points.at(i), (MetricHistoryChartPoint{i, c.indices.at(i), c.samples.at(i)}));
        }
    }
    EXPECT_EQ(Support::points({7}), (QList<MetricHistoryChartPoint>{{0, 0, 7}}));
    EXPECT_EQ((MetricHistoryChartPoint{3, 1234, 0}).slot(), QStringLiteral("1234"));
}

TEST(MetricHistoryChartSupportTest, AxisMaximumHasHeadroomAndFloor) {
    struct Case {
        QList<double> samples;
        MetricHistoryChartStyle style;
        double expected;
    };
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
        EXPECT_DOUBLE_EQ(Support::yAxisMaximum(c.samples, c.style), c.expected);
    }
}

TEST(MetricHistoryChartSupportTest, AxisMarksAreRoundSteps) {
    struct Case {
        double maximum;
        QList<double> marks;
    };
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
            EXPECT_NEAR(marks.at(i), c.marks.at(i), 1e-9) << c.maximum;
        }
    }
}

TEST(MetricHistoryChartSupportTest, AxisMarksOfTheLargestFiniteValueStayBelowIt) {
    // A bound of maximum × (1 + ε) would overflow to infinity here and never end the marks.
    const double largest = std::numeric_limits<double>::max();
    const auto marks = Support::axisMarks(largest);
    ASSERT_GE(marks.size(), 2);
    ASSERT_LE(marks.size(), 11);
    for (const double mark : marks) {
        EXPECT_TRUE(std::isfinite(mark));
        EXPECT_LE(mark, largest);
    }
}

TEST(MetricHistoryChartSupportTest, ValueTexts) {
    struct Case {
        double value;
        MetricHistoryChartStyle style;
        QString axis;
        QString spoken;
    };
    const Case cases[] = {
        {12.34, MetricHistoryChartStyle::cpuPercent, "12%", "12.3%"},
        {99.6, MetricHistoryChartStyle::cpuPercent, "100%", "99.6%"},
        {0, MetricHistoryChartStyle::gpuPercent, "0%", "0.0%"},
        {0, MetricHistoryChartStyle::networkBytesPerSecond, "0 kB/s", "0 kB/s"},
        {-12, MetricHistoryChartStyle::networkBytesPerSecond, "0 kB/s", "0 kB/s"},
        {2048, MetricHistoryChartStyle::networkBytesPerSecond, "2 KB/s", "2 KB/s"},
        {-1e6, MetricHistoryChartStyle::memoryBytes, "0 KB", "0 KB"},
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

TEST(ByteCountFormatterTest, UnitsAndLocale) {
    struct Case {
        qint64 bytes;
        QLocale locale;
        QString expected;
    };
    const Case cases[] = {
        {0, QLocale::c(), "0 KB"},
        {512 * 1024, QLocale::c(), "512 KB"},
        {1024 * 1024 - 1, QLocale::c(), "1 MB"},
        {qint64(1023.97 * 1048576), QLocale::c(), "1 GB"},
        {qint64(1.25 * 1048576), QLocale(QLocale::German), "1,3 MB"},
        {qint64(2.5 * 1073741824.0), QLocale(QLocale::German), "2,5 GB"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ByteCountFormatter::memoryString(c.bytes, c.locale), c.expected) << c.bytes;
    }
    EXPECT_EQ(ByteCountFormatter::toByteCount(kNaN), 0);
    EXPECT_EQ(ByteCountFormatter::toByteCount(1e300), std::numeric_limits<qint64>::max());
    EXPECT_EQ(ByteCountFormatter::toByteCount(-7.9), -7);
}
