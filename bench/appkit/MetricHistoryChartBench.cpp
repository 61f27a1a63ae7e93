// The inspector's history chart switching between processes of very different size, as a selection change
// does: each switch rebuilds the bars and the axis, lays the chart out again and paints it.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QList>

#include "Chart/MetricHistoryChart.h"

namespace {

using namespace quillmoor::design;

void BM_MetricHistoryChartScaleSwitch(benchmark::State &state) {
    constexpr double kGiB = 1024.0 * 1024.0 * 1024.0;
    // A full window of samples each: 1 kB, 10 GB, nothing yet measured, 1e15 bytes.
    const QList<QList<double>> histories = {QList<double>(60, 1024.0), QList<double>(60, 10 * kGiB),
                                            QList<double>(60, 0.0), QList<double>(60, 1e15)};
    MetricHistoryChart chart(histories.front(), MetricHistoryChartStyle::memoryBytes, QStringLiteral("Collecting…"),
                             QStringLiteral("Memory"), MetricHistoryChartSupport::defaultWindowLength);
    chart.resize(360, 80);
    chart.show();
    QApplication::processEvents();
    QImage target(chart.size(), QImage::Format_ARGB32_Premultiplied);
    qsizetype next = 1;
    for (auto _ : state) {
        chart.setSamples(histories.at(next));
        QApplication::processEvents(); // the chart's deferred layout of the new scale
        chart.render(&target);
        next = (next + 1) % histories.size();
    }
    benchmark::DoNotOptimize(target.constBits());
}
BENCHMARK(BM_MetricHistoryChartScaleSwitch)->Unit(benchmark::kMicrosecond);

} // namespace
