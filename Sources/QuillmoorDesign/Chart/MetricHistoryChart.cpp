#include "Chart/MetricHistoryChart.h"

#include "Tokens/ColorTokens.h"
#include "Tokens/TypeTokens.h"
#include "Views/TextStyle.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QStackedLayout>
#include <algorithm>
#include <cmath>

namespace quillmoor::design {

namespace {
constexpr int kChartHeight = 80;
constexpr int kLabelGap = 4;
// Each bar fills this share of its slot, centred in it.
constexpr double kBarWidth = 0.7;
} // namespace

// Bars, grid lines and y labels are painted straight onto the widget: a chart library would hold a scene with
// an item per bar and per tick (and pull its OpenGL stack into the program) for sixty rectangles and a few
// lines. Labels are the axis texts given with the content, so byte counts read as byte counts.
class MetricHistoryChartView final : public QWidget {
public:
    explicit MetricHistoryChartView(QWidget *parent) : QWidget(parent) {
        setFixedHeight(kChartHeight);
        setFocusPolicy(Qt::NoFocus);
    }

    void setContent(const QList<double> &bars, qsizetype accentSlot, double maximum, const QList<double> &marks,
                    const QStringList &labels) {
        bars_ = bars;
        accentSlot_ = accentSlot;
        maximum_ = maximum;
        marks_ = marks;
        labels_ = labels;
        updateMargins();
        update();
    }

    void applyColors(const QPalette &palette, const QFont &base) {
        olderColor_ = ColorTokens::color(ColorTokens::Content::tertiary, palette);
        newestColor_ = ColorTokens::color(ColorTokens::Accent::primary, palette);
        gridPen_ = QPen(ColorTokens::color(ColorTokens::Surface::divider, palette), 0.5);
        labelColor_ = ColorTokens::color(ColorTokens::Content::secondary, palette);
        labelFont_ = TypeTokens::font(TypeTokens::caption, base);
        updateMargins();
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override {
        const QRectF plot = plotArea();
        if (maximum_ <= 0 || plot.isEmpty()) {
            return;
        }
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Grid lines under the bars, labels beside them.
        painter.setPen(gridPen_);
        for (const double mark : marks_) {
            const double y = markY(plot, mark);
            painter.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
        }
        if (!bars_.isEmpty()) {
            // Bars on whole pixels, not antialiased: an antialiased rectangle is filled scanline by scanline,
            // and Qt hands a tall one's fill to its thread pool, waking threads on every repaint.
            painter.setRenderHint(QPainter::Antialiasing, false);
            const double slot = plot.width() / static_cast<double>(bars_.size());
            const int bottom = static_cast<int>(std::lround(plot.bottom()));
            for (qsizetype i = 0; i < bars_.size(); ++i) {
                const double height = std::min(bars_.at(i), maximum_) / maximum_ * plot.height();
                if (!(height > 0)) {
                    continue;
                }
                const double left = plot.left() + slot * (static_cast<double>(i) + (1 - kBarWidth) / 2);
                const int x = static_cast<int>(std::lround(left));
                const int width = std::max(1, static_cast<int>(std::lround(left + slot * kBarWidth)) - x);
                // A sample too small for half a pixel still shows as one.
                const int top = std::min(bottom - 1, static_cast<int>(std::lround(plot.bottom() - height)));
                painter.fillRect(QRect(x, top, width, bottom - top), i == accentSlot_ ? newestColor_ : olderColor_);
            }
            painter.setRenderHint(QPainter::Antialiasing, true);
        }
        painter.setFont(labelFont_);
        painter.setPen(labelColor_);
        const QFontMetricsF metrics(labelFont_);
        for (qsizetype i = 0; i < marks_.size() && i < labels_.size(); ++i) {
            const double y = markY(plot, marks_.at(i));
            const QRectF box(0, y - metrics.height() / 2, plot.left() - kLabelGap, metrics.height());
            painter.drawText(box, Qt::AlignRight | Qt::AlignVCenter, labels_.at(i));
        }
    }

private:
    // Room on the left for the widest label, and half a label's height above and below for the outer ones.
    QRectF plotArea() const { return QRectF(rect()).marginsRemoved(margins_); }

    double markY(const QRectF &plot, double mark) const { return plot.bottom() - mark / maximum_ * plot.height(); }

    void updateMargins() {
        const QFontMetrics metrics(labelFont_);
        int width = 0;
        for (const QString &label : labels_) {
            width = std::max(width, metrics.horizontalAdvance(label));
        }
        const int half = metrics.height() / 2;
        margins_ = QMarginsF(width + kLabelGap, half, 0, half);
    }

    QList<double> bars_;
    qsizetype accentSlot_ = -1;
    double maximum_ = 0;
    QList<double> marks_;
    QStringList labels_;
    QMarginsF margins_;
    QColor olderColor_;
    QColor newestColor_;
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
