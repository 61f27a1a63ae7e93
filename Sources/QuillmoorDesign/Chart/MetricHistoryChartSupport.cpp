/*
 * Works out where bars stand, how high the y axis reaches and what its marks and spoken values
 * say. The top from yAxisMaximum is meant to be passed to axis, which takes steps from axisMarks
 * and pairs each mark with a label. Percent labels and accessibility texts both go through
 * valueText and differ only in their decimals; byte axes label through ByteCountFormatter::inUnit
 * instead. All functions are stateless.
 */
#include "Chart/MetricHistoryChartSupport.h"

#include "Chart/ByteCountFormatter.h"

#include <algorithm>
#include <cmath>

namespace quillmoor::design::MetricHistoryChartSupport {

namespace {

QString valueText(double value, MetricHistoryChartStyle style, int percentDecimals, const QLocale &locale) {
    if (!std::isfinite(value)) {
        return QStringLiteral("—");
    }
    switch (style) {
    case MetricHistoryChartStyle::cpuPercent:
    case MetricHistoryChartStyle::gpuPercent:
        // Fixed notation without the locale, as "%.0f%%" and "%.1f%%" would print.
        return QString::number(value, 'f', percentDecimals) + QLatin1Char('%');
    case MetricHistoryChartStyle::memoryBytes:
        return ByteCountFormatter::memoryString(ByteCountFormatter::toByteCount(std::max(value, 0.0)), locale);
    case MetricHistoryChartStyle::networkBytesPerSecond:
        // Zero and negative rates read as "0 kB/s".
        if (value <= 0) {
            return ByteCountFormatter::memoryString(0, locale) + QStringLiteral("/s");
        }
        return ByteCountFormatter::memoryString(ByteCountFormatter::toByteCount(value), locale) + QStringLiteral("/s");
    }
    return QString();
}

} // namespace

QList<MetricHistoryChartPoint> points(const QList<double> &samples, qsizetype windowLength) {
    // Three samples in a window of 60 get offset 57 and fill slots 57 to 59, leaving the empty
    // slots on the left. The lower limit of zero keeps indices from going negative when there are
    // more samples than slots.
    const qsizetype offset = std::max<qsizetype>(windowLength - samples.size(), 0);
    QList<MetricHistoryChartPoint> result;
    result.reserve(samples.size());
    for (qsizetype i = 0; i < samples.size(); ++i) {
        result.append({i, offset + i, samples.at(i)});
    }
    return result;
}

QList<MetricHistoryChartPoint> points(const QList<double> &samples) {
    return points(samples, samples.size());
}

// The floor is in the samples' own measure: percent, bytes or bytes per second. It gives an idle
// or empty history a positive top, so bar heights can be divided by it.
double yAxisFloor(MetricHistoryChartStyle style) {
    switch (style) {
    case MetricHistoryChartStyle::cpuPercent:
    case MetricHistoryChartStyle::gpuPercent:
        return 10;
    case MetricHistoryChartStyle::memoryBytes:
        return 1048576;
    case MetricHistoryChartStyle::networkBytesPerSecond:
        return 1024;
    }
    return 10;
}

double yAxisMaximum(const QList<double> &samples, MetricHistoryChartStyle style) {
    // Starting from zero means that empty, all-negative or non-finite input ends at the floor. A
    // largest sample of 50 % gives 57.5, while 5 % gives 5.75 and is raised to 10.
    double largest = 0;
    for (const double sample : samples) {
        if (std::isfinite(sample)) {
            largest = std::max(largest, sample);
        }
    }
    double top = largest * 1.15;
    if (!std::isfinite(top)) {
        top = largest; // headroom would overflow
    }
    return std::max(top, yAxisFloor(style));
}

QList<double> axisMarks(double maximum, int desiredCount) {
    if (!std::isfinite(maximum) || maximum <= 0 || desiredCount < 1) {
        return {0.0};
    }
    // For a maximum of 57.5 and four intervals, raw is 14.375 and the magnitude 10. Step 10 gives
    // 5.75 intervals, 20 gives 2.875 and 50 gives 1.15; 20 is closest to four, so the marks are 0,
    // 20 and 40.
    const double raw = maximum / desiredCount;
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    // The round step whose number of intervals comes closest to the wish; ties go to the finer step.
    double step = magnitude;
    for (const double factor : {2.0, 5.0, 10.0}) {
        const double candidate = factor * magnitude;
        if (std::abs(maximum / candidate - desiredCount) < std::abs(maximum / step - desiredCount)) {
            step = candidate;
        }
    }
    QList<double> marks;
    // Compared as a ratio: maximum × (1 + ε) overflows to infinity near the largest double and never ends the loop.
    for (int k = 0; k * step / maximum <= 1 + 1e-9; ++k) {
        marks.append(k * step);
    }
    return marks;
}

Axis axis(double maximum, MetricHistoryChartStyle style, const QLocale &locale) {
    Axis result;
    if (style == MetricHistoryChartStyle::cpuPercent || style == MetricHistoryChartStyle::gpuPercent) {
        // Percent axes start at 10 %, so their steps are whole numbers.
        result.marks = axisMarks(maximum);
        for (const double mark : result.marks) {
            result.labels.append(formatAxisLabel(mark, style, locale));
        }
        return result;
    }
    const double unit = ByteCountFormatter::axisUnitBytes(maximum);
    // Steps are chosen in the displayed unit so that labels come out round: a top of 300 MB gives
    // 0, 100, 200 and 300 MB, where round byte numbers would give uneven megabytes.
    QList<double> scaled = axisMarks(maximum / unit);
    if (unit == ByteCountFormatter::kilobyte && scaled.size() > 1 && scaled.at(1) < 1) {
        // Bytes are not shown, so the smallest unit steps by whole kilobytes.
        scaled.clear();
        // A top of 2.5 kB would step by 0.5, so it gets 0, 1 and 2 kB instead. The lower limit of
        // 1 guarantees a second mark.
        for (int k = 0; k <= std::max(1.0, std::floor(maximum / unit)); ++k) {
            scaled.append(k);
        }
    }
    const double step = scaled.size() > 1 ? scaled.at(1) : 1;
    // Just enough decimals to tell neighbouring marks apart: a step of 0.5 needs one, 0.05 needs
    // two. The subtracted 1e-9 stops rounding error from giving a step of 0.1 a second decimal.
    const int decimals = step >= 1 ? 0 : static_cast<int>(std::ceil(-std::log10(step) - 1e-9));
    const QString suffix = style == MetricHistoryChartStyle::networkBytesPerSecond ? QStringLiteral("/s") : QString();
    for (const double mark : scaled) {
        // Scaled back to the samples' measure, because the chart places marks against a maximum in
        // that measure.
        result.marks.append(mark * unit);
        result.labels.append(ByteCountFormatter::inUnit(mark, unit, decimals, locale) + suffix);
    }
    return result;
}

QString formatAxisLabel(double value, MetricHistoryChartStyle style, const QLocale &locale) {
    return valueText(value, style, 0, locale);
}

QString formatAccessibilityValue(double value, MetricHistoryChartStyle style, const QLocale &locale) {
    return valueText(value, style, 1, locale);
}

} // namespace quillmoor::design::MetricHistoryChartSupport
