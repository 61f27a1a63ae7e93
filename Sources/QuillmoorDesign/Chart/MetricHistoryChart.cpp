#include "Chart/MetricHistoryChart.h"

#include "Tokens/ColorTokens.h"
#include "Tokens/TypeTokens.h"
#include "Views/TextStyle.h"

#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QEvent>
#include <QGraphicsLayout>
#include <QLabel>
#include <QStackedBarSeries>
#include <QStackedLayout>
#include <QValueAxis>
#include <cmath>

namespace quillmoor::design {

namespace {
constexpr int kChartHeight = 80;
constexpr int kLabelGap = 4;
} // namespace

// Bars come from Qt Charts; the grid lines and y labels are painted here. Labels: byte counts need texts
// that a printf-style axis format cannot produce. Grid lines: a value axis with dynamic ticks builds one
// item per tick whenever its range or spacing changes, and between the two setters a range of terabytes
// with the spacing of a kilobyte axis asks for billions of them. The axis keeps two fixed ticks instead,
// so no change of scale makes more than the marks that are drawn.
class MetricHistoryChartView final : public QChartView {
public:
    explicit MetricHistoryChartView(QWidget *parent) : QChartView(parent) {
        auto *chart = new QChart();
        chart->legend()->hide();
        chart->setBackgroundVisible(false);
        chart->setBackgroundRoundness(0);
        chart->setAnimationOptions(QChart::NoAnimation);
        chart->layout()->setContentsMargins(0, 0, 0, 0);

        series_->append(older_);
        series_->append(newest_);
        series_->setBarWidth(0.7);
        chart->addSeries(series_);
        yAxis_->setTickType(QValueAxis::TicksFixed);
        yAxis_->setTickCount(2);
        chart->addAxis(xAxis_, Qt::AlignBottom);
        chart->addAxis(yAxis_, Qt::AlignLeft);
        series_->attachAxis(xAxis_);
        series_->attachAxis(yAxis_);
        xAxis_->setVisible(false);
        yAxis_->setLabelsVisible(false);
        yAxis_->setLineVisible(false);
        yAxis_->setGridLineVisible(false);
        yAxis_->setMinorGridLineVisible(false);
        yAxis_->setMinorTickCount(0);

        // The view was born with a chart of its own; replacing it hands that one back instead of deleting it.
        QChart *const unused = this->chart();
        setChart(chart);
        delete unused;
        setRenderHint(QPainter::Antialiasing);
        setFrameShape(QFrame::NoFrame);
        setBackgroundBrush(Qt::NoBrush);
        setStyleSheet(QStringLiteral("background: transparent"));
        setFixedHeight(kChartHeight);
        setFocusPolicy(Qt::NoFocus);
    }

    void setContent(const QList<double> &bars, qsizetype accentSlot, double maximum, const QList<double> &marks,
                    const QStringList &labels) {
        if (xAxis_->count() != bars.size()) {
            QStringList categories;
            for (qsizetype i = 0; i < bars.size(); ++i) {
                categories.append(QString::number(i));
            }
            xAxis_->setCategories(categories);
        }
        QList<qreal> older = bars;
        QList<qreal> newest(bars.size(), 0.0);
        if (accentSlot >= 0 && accentSlot < bars.size()) {
            newest[accentSlot] = bars.at(accentSlot);
            older[accentSlot] = 0.0;
        }
        replaceValues(older_, older);
        replaceValues(newest_, newest);
        yAxis_->setRange(0, maximum);
        maximum_ = maximum;
        marks_ = marks;
        labels_ = labels;
        updateMargins();
        viewport()->update();
    }

    void applyColors(const QPalette &palette, const QFont &base) {
        const QColor tertiary = ColorTokens::color(ColorTokens::Content::tertiary, palette);
        const QColor accent = ColorTokens::color(ColorTokens::Accent::primary, palette);
        for (auto [set, color] : {std::pair{older_, tertiary}, std::pair{newest_, accent}}) {
            set->setColor(color);
            set->setBorderColor(Qt::transparent);
        }
        gridPen_ = QPen(ColorTokens::color(ColorTokens::Surface::divider, palette), 0.5);
        labelColor_ = ColorTokens::color(ColorTokens::Content::secondary, palette);
        labelFont_ = TypeTokens::font(TypeTokens::caption, base);
        updateMargins();
        viewport()->update();
    }

    qsizetype gridLineCount() const { return maximum_ > 0 ? marks_.size() : 0; }

protected:
    // Under the bars, as the axis's own grid would be.
    void drawBackground(QPainter *painter, const QRectF &rect) override {
        QChartView::drawBackground(painter, rect);
        const QRectF plot = chart()->plotArea();
        if (maximum_ <= 0 || plot.isEmpty()) {
            return;
        }
        painter->save();
        painter->setPen(gridPen_);
        for (const double mark : marks_) {
            const double y = markY(plot, mark);
            painter->drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
        }
        painter->restore();
    }

    void drawForeground(QPainter *painter, const QRectF &) override {
        const QRectF plot = chart()->plotArea();
        if (maximum_ <= 0 || plot.isEmpty()) {
            return;
        }
        painter->save();
        painter->setFont(labelFont_);
        painter->setPen(labelColor_);
        const QFontMetricsF metrics(labelFont_);
        for (qsizetype i = 0; i < marks_.size() && i < labels_.size(); ++i) {
            const double y = markY(plot, marks_.at(i));
            const QRectF box(0, y - metrics.height() / 2, plot.left() - kLabelGap, metrics.height());
            painter->drawText(box, Qt::AlignRight | Qt::AlignVCenter, labels_.at(i));
        }
        painter->restore();
    }

private:
    double markY(const QRectF &plot, double mark) const { return plot.bottom() - mark / maximum_ * plot.height(); }

    static void replaceValues(QBarSet *set, const QList<qreal> &values) {
        if (set->count() != values.size()) {
            set->remove(0, set->count());
            set->append(values);
            return;
        }
        for (qsizetype i = 0; i < values.size(); ++i) {
            if (set->at(i) != values.at(i)) {
                set->replace(i, values.at(i));
            }
        }
    }

    void updateMargins() {
        const QFontMetrics metrics(labelFont_);
        int width = 0;
        for (const QString &label : labels_) {
            width = std::max(width, metrics.horizontalAdvance(label));
        }
        const int half = metrics.height() / 2;
        chart()->setMargins(QMargins(width + kLabelGap, half, 0, half));
    }

    QStackedBarSeries *series_ = new QStackedBarSeries();
    QBarSet *older_ = new QBarSet(QString());
    QBarSet *newest_ = new QBarSet(QString());
    QBarCategoryAxis *xAxis_ = new QBarCategoryAxis();
    QValueAxis *yAxis_ = new QValueAxis();
    double maximum_ = 0;
    QList<double> marks_;
    QStringList labels_;
    QColor labelColor_;
    QFont labelFont_;
    QPen gridPen_;
};

MetricHistoryChart::MetricHistoryChart(QList<double> samples, MetricHistoryChartStyle style, QString collectingLabel,
                                       QString accessibilityTitle, qsizetype windowLength, QWidget *parent)
    : QWidget(parent), style_(style), collectingLabel_(std::move(collectingLabel)),
      accessibilityTitle_(std::move(accessibilityTitle)), windowLength_(std::max<qsizetype>(windowLength, 0)) {
    stack_ = new QStackedLayout(this);
    stack_->setContentsMargins(0, 0, 0, 0);
    collecting_ = new QLabel(collectingLabel_, this);
    collecting_->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
    collecting_->setMinimumHeight(kChartHeight);
    collecting_->setWordWrap(true);
    chart_ = new MetricHistoryChartView(this);
    stack_->addWidget(collecting_);
    stack_->addWidget(chart_);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(accessibilityTitle_);
    applyColors();
    setSamples(std::move(samples));
}

void MetricHistoryChart::setSamples(QList<double> samples) {
    samples_ = std::move(samples);
    rebuild();
}

bool MetricHistoryChart::showsCollectingText() const {
    return samples_.size() < 2;
}

QString MetricHistoryChart::accessibilityValue() const {
    if (samples_.isEmpty()) {
        return collectingLabel_;
    }
    return MetricHistoryChartSupport::formatAccessibilityValue(samples_.last(), style_);
}

double MetricHistoryChart::axisMaximum() const {
    return MetricHistoryChartSupport::yAxisMaximum(samples_, style_);
}

QStringList MetricHistoryChart::axisLabels() const {
    return MetricHistoryChartSupport::axis(axisMaximum(), style_).labels;
}

QList<double> MetricHistoryChart::barValues() const {
    // Callers keep histories within the window; should one overflow, the newest samples keep their slots.
    const QList<double> shown = samples_.mid(std::max<qsizetype>(samples_.size() - windowLength_, 0));
    QList<double> bars(windowLength_, 0.0);
    for (const MetricHistoryChartPoint &point : MetricHistoryChartSupport::points(shown, windowLength_)) {
        // Bars grow up from zero; what is not a finite positive measurement draws nothing.
        bars[point.index] = std::isfinite(point.value) ? std::max(point.value, 0.0) : 0.0;
    }
    return bars;
}

qsizetype MetricHistoryChart::accentSlot() const {
    if (samples_.isEmpty() || windowLength_ == 0) {
        return -1;
    }
    return windowLength_ - 1;
}

void MetricHistoryChart::rebuild() {
    setAccessibleDescription(accessibilityValue());
    if (showsCollectingText()) {
        stack_->setCurrentWidget(collecting_);
        return;
    }
    const MetricHistoryChartSupport::Axis axis = MetricHistoryChartSupport::axis(axisMaximum(), style_);
    chart_->setContent(barValues(), accentSlot(), axisMaximum(), axis.marks, axis.labels);
    stack_->setCurrentWidget(chart_);
}

void MetricHistoryChart::applyColors() {
    applyTextStyle(collecting_, {TypeTokens::body, ColorTokens::Content::tertiary}, this);
    chart_->applyColors(palette(), font());
}

void MetricHistoryChart::changeEvent(QEvent *event) {
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange) {
        applyColors();
    }
    QWidget::changeEvent(event);
}

} // namespace quillmoor::design
