// A small bar chart of one metric's recent samples in a window of fixed slots, newest on the right in the
// accent colour; until two samples exist it shows the caller's collecting text instead.
#pragma once

#include "Chart/MetricHistoryChartSupport.h"

#include <QList>
#include <QString>
#include <QWidget>

class QLabel;
class QStackedLayout;

namespace quillmoor::design {

class MetricHistoryChartView;

class MetricHistoryChart : public QWidget {
    Q_OBJECT
public:
    MetricHistoryChart(QList<double> samples, MetricHistoryChartStyle style, QString collectingLabel,
                       QString accessibilityTitle, qsizetype windowLength, QWidget *parent = nullptr);

    void setSamples(QList<double> samples);
    const QList<double> &samples() const { return samples_; }
    bool showsCollectingText() const;
    // The newest sample as spoken, or the collecting text when there is none.
    QString accessibilityValue() const;
    // What the y axis shows: its top and the labels of its marks, bottom first.
    double axisMaximum() const;
    QStringList axisLabels() const;
    // Heights of the drawn bars per slot, and which slot is the accented newest one (-1 when none).
    QList<double> barValues() const;
    qsizetype accentSlot() const;

protected:
    void changeEvent(QEvent *event) override;

private:
    void rebuild();
    void applyColors();

    QList<double> samples_;
    MetricHistoryChartStyle style_;
    QString collectingLabel_;
    QString accessibilityTitle_;
    qsizetype windowLength_;
    QStackedLayout *stack_ = nullptr;
    QLabel *collecting_ = nullptr;
    MetricHistoryChartView *chart_ = nullptr;
};

} // namespace quillmoor::design
