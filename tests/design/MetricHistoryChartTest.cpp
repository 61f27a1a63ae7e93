// The chart widget: collecting text, bar slots, accent, and measurements that are not numbers.
#include "Chart/MetricHistoryChart.h"
#include "Tokens/ColorTokens.h"

#include <QImage>
#include <QtTest/QTest>
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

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

// The height in pixels of the accent bar: the longest vertical run of accent-coloured pixels.
int accentBarHeight(const QImage &image, const QColor &accent) {
    int tallest = 0;
    for (int x = 0; x < image.width(); ++x) {
        int run = 0;
        for (int y = 0; y < image.height(); ++y) {
            const QColor pixel = image.pixelColor(x, y);
            const bool near = std::abs(pixel.red() - accent.red()) + std::abs(pixel.green() - accent.green()) +
                                  std::abs(pixel.blue() - accent.blue()) <
                              24;
            run = near ? run + 1 : 0;
            tallest = std::max(tallest, run);
        }
    }
    return tallest;
}

} // namespace

// Selecting a small process and then a huge one changes the scale by ten orders of magnitude, back and forth:
// the newest bar is drawn against the top of the history shown at that moment (a history as high as its
// newest sample stands that bar at 1/1.15 of the plot, one twice as high at half that), and the labels
// stay a handful.
TEST(MetricHistoryChartTest, BarsFollowTheScaleOfEachHistoryShown) {
    constexpr double kGiB = 1024.0 * 1024.0 * 1024.0;
    MetricHistoryChart chart({kGiB, kGiB}, MetricHistoryChartStyle::memoryBytes, QStringLiteral("c"),
                             QStringLiteral("Memory"), 60);
    chart.resize(1200, 80);
    chart.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&chart));
    const QColor accent = ColorTokens::color(ColorTokens::Accent::primary, chart.palette());

    int fullHeight = 0;
    for (int change = 0; change < 12; ++change) {
        const double newest = (change % 3 == 0 ? 10 * 1048576.0 : change % 3 == 1 ? 10 * kGiB : 1e15);
        const bool twiceAsHigh = change % 2 == 1;
        chart.setSamples({twiceAsHigh ? 2 * newest : newest, newest});
        const int height = accentBarHeight(chart.grab().toImage(), accent);
        ASSERT_GE(chart.axisLabels().size(), 2) << newest;
        ASSERT_LE(chart.axisLabels().size(), 12) << newest;
        if (change == 0) {
            fullHeight = height;
            ASSERT_GT(fullHeight, 40) << "the newest bar of an even history nearly fills the 80 px chart";
            continue;
        }
        const int expected = twiceAsHigh ? fullHeight / 2 : fullHeight;
        EXPECT_NEAR(height, expected, 2) << "change " << change << " to " << newest;
    }
}

// Bars cover whole pixels: along a row through them, each bar is one run of one colour, with no blended
// edge. (An antialiased bar is filled scanline by scanline, which Qt spreads over its thread pool.)
TEST(MetricHistoryChartTest, BarsCoverWholePixels) {
    MetricHistoryChart chart(QList<double>(60, 3.0e9), MetricHistoryChartStyle::memoryBytes, QStringLiteral("c"),
                             QStringLiteral("Memory"), 60);
    for (const int width : {317, 400, 523}) {
        chart.resize(width, 80);
        QImage image(chart.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::magenta);
        chart.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        const QRgb untouched = QColor(Qt::magenta).rgba();
        int rowsThroughBars = 0;
        for (int y = 0; y < image.height(); ++y) {
            std::vector<std::pair<int, int>> runs;  // [from, to) of pixels painted
            for (int x = 0; x < image.width(); ++x) {
                if (image.pixel(x, y) == untouched) continue;
                if (runs.empty() || runs.back().second != x) runs.emplace_back(x, x);
                runs.back().second = x + 1;
            }
            // Rows with a grid line or a label run into each other; a row of bars alone has sixty runs.
            if (runs.size() != 60) continue;
            ++rowsThroughBars;
            for (const auto &[from, to] : runs) {
                for (int x = from; x < to; ++x) {
                    ASSERT_EQ(image.pixel(x, y), image.pixel((from + to) / 2, y))
                        << "width " << width << ", row " << y << ", x " << x << " blends the bar's edge";
                }
            }
        }
        EXPECT_GT(rowsThroughBars, 20) << "width " << width;
    }
}
