/*
 * Stacks a caption over a metric history chart for an inspector tab. The spec fixes texts and
 * style at construction; afterwards samples arrive through setSamples, and a palette change
 * restyles the caption.
 */
#include "Inspector/InspectorChartBlock.h"

#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>

#include "Chart/MetricHistoryChart.h"
#include "Inspector/InspectorTabContent.h"
#include "Tokens/SpaceTokens.h"
#include "Views/TextStyle.h"

namespace quillmoor::appkit {

InspectorChartBlock::InspectorChartBlock(const Spec &spec, QWidget *parent) : QWidget(parent) {
    setObjectName(QString::fromLatin1(spec.identifier));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(design::SpaceTokens::s2);
    caption_ = new QLabel(InspectorTabContent::text(spec.captionKey, spec.captionFallback), this);
    const QString title = InspectorTabContent::text(spec.accessibilityKey, spec.accessibilityFallback);
    // The chart starts with no samples; setSamples supplies them later.
    chart_ = new design::MetricHistoryChart({}, spec.style,
                                            InspectorTabContent::text("inspector.metricHistory.collecting", "Collecting…"),
                                            title, design::MetricHistoryChartSupport::defaultWindowLength, this);
    setAccessibleName(title);
    caption_->setAccessibleName(caption_->text());
    column->addWidget(caption_);
    column->addWidget(chart_);
    design::applyTextStyle(caption_, {design::TypeTokens::caption, design::ColorTokens::Content::secondary}, this);
}

void InspectorChartBlock::setSamples(const std::vector<double> &samples) {
    // Converted first because the chart's samples are compared as a QList. The comparison covers
    // length, order and values: after {1, 2}, another {1, 2} leaves the chart alone, while {1, 2,
    // 3} replaces its samples.
    QList<double> list(samples.begin(), samples.end());
    if (list != chart_->samples()) {
        chart_->setSamples(std::move(list));
    }
}

void InspectorChartBlock::changeEvent(QEvent *event) {
    // The caption's colour is applied when styled, so a new palette needs it applied again.
    if (event->type() == QEvent::PaletteChange) {
        design::applyTextStyle(caption_, {design::TypeTokens::caption, design::ColorTokens::Content::secondary}, this);
    }
    QWidget::changeEvent(event);
}

}  // namespace quillmoor::appkit
