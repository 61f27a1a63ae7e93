// The chart widget: collecting text, bar slots, accent, and measurements that are not numbers.
#include "Chart/MetricHistoryChart.h"

#include <QImage>
#include <gtest/gtest.h>
#include <limits>

using namespace quillmoor::design;

TEST(MetricHistoryChartTest, CollectingTextUntilTwoSamples) {
    struct Case {
        QList<double> samples;
        bool collecting;
        QString spoken;
    };
    const Case cases[] = {
        {{}, true, QStringLiteral("Collecting…")},
        {{12.34}, true, QStringLiteral("12.3%")},
        {{1, 2}, false, QStringLiteral("2.0%")},
    };
    for (const Case &c : cases) {
        MetricHistoryChart chart(c.samples, MetricHistoryChartStyle::cpuPercent, QStringLiteral("Collecting…"),
                                 QStringLiteral("CPU"), 60);
        EXPECT_EQ(chart.showsCollectingText(), c.collecting);
        EXPECT_EQ(chart.accessibilityValue(), c.spoken);
        EXPECT_EQ(chart.accessibleName(), QStringLiteral("CPU"));
    }
}

TEST(MetricHistoryChartTest, TwoSamplesSitAtTheRightEnd) {
    MetricHistoryChart chart({3, 5}, MetricHistoryChartStyle::cpuPercent, QStringLiteral("c"), QStringLiteral("CPU"),
                             60);
    const QList<double> bars = chart.barValues();
    ASSERT_EQ(bars.size(), 60);
    EXPECT_EQ(bars.at(58), 3);
    EXPECT_EQ(bars.at(59), 5);
    EXPECT_EQ(std::count(bars.begin(), bars.end(), 0.0), 58);
    EXPECT_EQ(chart.accentSlot(), 59);
    EXPECT_EQ(chart.axisLabels(), (QStringList{"0%", "2%", "4%", "6%", "8%", "10%"}));

    chart.setSamples(QList<double>(75, 1.0) << 9.0);
    EXPECT_EQ(chart.barValues().size(), 60);
    EXPECT_EQ(chart.barValues().last(), 9.0);
}

TEST(MetricHistoryChartTest, NonFiniteSamplesDrawNothingAndDoNotCrash) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    MetricHistoryChart chart({nan, inf, -inf, 2048}, MetricHistoryChartStyle::networkBytesPerSecond,
                             QStringLiteral("c"), QStringLiteral("In"), 60);
    const QList<double> bars = chart.barValues();
    EXPECT_EQ(bars.mid(56), (QList<double>{0, 0, 0, 2048}));
    EXPECT_DOUBLE_EQ(chart.axisMaximum(), 2048 * 1.15);
    chart.setSamples({1, nan});
    EXPECT_EQ(chart.accessibilityValue(), QStringLiteral("—"));
    chart.resize(320, 80);
    EXPECT_FALSE(chart.grab().toImage().isNull());
}

TEST(MetricHistoryChartTest, TheLargestFiniteSampleStillDraws) {
    const double largest = std::numeric_limits<double>::max();
    MetricHistoryChart chart({1, largest}, MetricHistoryChartStyle::cpuPercent, QStringLiteral("c"), QStringLiteral("CPU"), 60);
    EXPECT_EQ(chart.barValues().last(), largest);
    EXPECT_GE(chart.axisLabels().size(), 2);
    chart.resize(320, 80);
    EXPECT_FALSE(chart.grab().toImage().isNull());
}
