// The chart widget: collecting text, bar slots, accent, and measurements that are not numbers.
#include "Chart/MetricHistoryChart.h"

#include <QChartView>
#include <QGraphicsScene>
#include <QImage>
#include <QValueAxis>
#include <QtTest/QTest>
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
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

namespace {

// The ticks a value axis lays out in its present state, each a grid line, a tick and a label item.
double layoutTicks(const QValueAxis &axis) {
    if (axis.tickType() == QValueAxis::TicksFixed) {
        return axis.tickCount();
    }
    if (!(axis.tickInterval() > 0)) {
        return std::numeric_limits<double>::infinity();
    }
    return std::floor((axis.max() - axis.min()) / axis.tickInterval()) + 1;
}

} // namespace

// Selecting a small process and then a huge one changes the axis by ten orders of magnitude. Every state the
// axis passes through on the way (each setter's signal is observed as it fires) keeps to the marks shown;
// setting the range under the old spacing once laid out tens of thousands of ticks and stalled the window.
TEST(MetricHistoryChartTest, ChangingScaleNeverLaysOutMoreThanTheShownMarks) {
    constexpr double kGiB = 1024.0 * 1024.0 * 1024.0;
    const QList<QList<double>> histories = {{1024, 1024}, {10 * kGiB, 10 * kGiB}, {0, 0}, {1e15, 1e15}};
    MetricHistoryChart chart(histories.front(), MetricHistoryChartStyle::memoryBytes, QStringLiteral("c"),
                             QStringLiteral("Memory"), 60);
    chart.resize(320, 80);
    chart.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&chart));
    auto *view = chart.findChild<QChartView *>();
    ASSERT_NE(view, nullptr);
    const QList<QAbstractAxis *> vertical = view->chart()->axes(Qt::Vertical);
    ASSERT_EQ(vertical.size(), 1);
    auto *axis = qobject_cast<QValueAxis *>(vertical.front());
    ASSERT_NE(axis, nullptr);
    QCoreApplication::processEvents();
    const qsizetype settledItems = view->scene()->items().size();

    double peakTicks = layoutTicks(*axis);
    qsizetype peakItems = settledItems;
    const auto observe = [&] {
        const double ticks = layoutTicks(*axis);
        peakTicks = std::max(peakTicks, ticks);
        peakItems = std::max(peakItems, view->scene()->items().size());
        // The new top is announced before the axis lays itself out: a state that asks for too many ticks is
        // noted, then defused, so that the test fails at once instead of stalling for minutes.
        if (ticks > 12 && axis->tickType() == QValueAxis::TicksDynamic) {
            axis->setTickInterval((axis->max() - axis->min()) / 4);
        }
    };
    QObject::connect(axis, &QValueAxis::minChanged, observe);
    QObject::connect(axis, &QValueAxis::maxChanged, observe);
    QObject::connect(axis, &QValueAxis::rangeChanged, observe);
    QObject::connect(axis, &QValueAxis::tickIntervalChanged, observe);
    QObject::connect(axis, &QValueAxis::tickAnchorChanged, observe);
    QObject::connect(axis, &QValueAxis::tickCountChanged, observe);
    QObject::connect(axis, &QValueAxis::tickTypeChanged, observe);

    for (int change = 1; change <= 200; ++change) {
        const QList<double> &history = histories.at(change % histories.size());
        chart.setSamples(history);
        QCoreApplication::processEvents(); // the chart's deferred layout
        observe();
        ASSERT_LE(peakTicks, 12) << "change " << change << " to " << history.front();
        ASSERT_LE(peakItems, settledItems + 12) << "change " << change << " to " << history.front();
        ASSERT_LE(chart.axisLabels().size(), 12) << history.front();
        ASSERT_GE(chart.axisLabels().size(), 2) << history.front();
    }
    // The bars are still measured against the top of the history shown last.
    EXPECT_DOUBLE_EQ(axis->max(), chart.axisMaximum());
}
