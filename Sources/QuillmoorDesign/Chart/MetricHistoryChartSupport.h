// The arithmetic behind the metric history chart: bar slots, the y-axis top, its marks and the value texts.
#pragma once

#include <QList>
#include <QLocale>
#include <QString>

namespace quillmoor::design {

enum class MetricHistoryChartStyle { cpuPercent, gpuPercent, memoryBytes, networkBytesPerSecond };

struct MetricHistoryChartPoint {
    qint64 id = 0;    // position of the sample in the input, oldest first
    qint64 index = 0; // slot of the bar in the window
    double value = 0;

    // The bar's category on the x axis.
    QString slot() const { return QString::number(index); }
    bool operator==(const MetricHistoryChartPoint &) const = default;
};

namespace MetricHistoryChartSupport {

inline constexpr int defaultWindowLength = 60;

// Right-aligns a short history in the window; a longer one is not trimmed (its indices run past the window).
QList<MetricHistoryChartPoint> points(const QList<double> &samples, qsizetype windowLength);
QList<MetricHistoryChartPoint> points(const QList<double> &samples);

double yAxisFloor(MetricHistoryChartStyle style);
// The largest finite sample with 15 % headroom, never below the style's floor.
double yAxisMaximum(const QList<double> &samples, MetricHistoryChartStyle style);
// Marks from zero in steps of 1, 2 or 5 times a power of ten, about `desiredCount` intervals up to `maximum`.
QList<double> axisMarks(double maximum, int desiredCount = 4);

// The y axis as drawn: marks (in the samples' own measure) whose labels are round in the one unit the axis
// shows and never repeat. Byte axes pick kB, MB or GB from the top and step in that unit, whole kB at least.
struct Axis {
    QList<double> marks;
    QStringList labels;
};
Axis axis(double maximum, MetricHistoryChartStyle style, const QLocale &locale = QLocale());

// Percentages are written without the locale ("12%", "12.3%"); byte counts follow it. Non-finite values,
// which no measurement should produce, read as a dash.
QString formatAxisLabel(double value, MetricHistoryChartStyle style, const QLocale &locale = QLocale());
QString formatAccessibilityValue(double value, MetricHistoryChartStyle style, const QLocale &locale = QLocale());

} // namespace MetricHistoryChartSupport

} // namespace quillmoor::design
