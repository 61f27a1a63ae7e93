// A caption above a metric history chart of 60 slots, as the overview and network tabs place them.
#pragma once

#include <QWidget>

#include <vector>

#include "Chart/MetricHistoryChartSupport.h"

class QLabel;

namespace quillmoor::design {
class MetricHistoryChart;
}

namespace quillmoor::appkit {

class InspectorChartBlock final : public QWidget {
    Q_OBJECT
public:
    struct Spec {
        const char *captionKey;
        const char *captionFallback;
        const char *accessibilityKey;
        const char *accessibilityFallback;
        const char *identifier;
        design::MetricHistoryChartStyle style;
    };

    explicit InspectorChartBlock(const Spec &spec, QWidget *parent = nullptr);

    // Unchanged samples leave the chart alone.
    void setSamples(const std::vector<double> &samples);

protected:
    void changeEvent(QEvent *event) override;

private:
    QLabel *caption_ = nullptr;
    design::MetricHistoryChart *chart_ = nullptr;
};

}  // namespace quillmoor::appkit
