/*
 * Fills the overview page from two sources, the overview answer and the pane inputs. Each update
 * first picks what to show, an empty state, a placeholder or the fields, and returns early for the
 * first two. The widgets are made once in the constructor, and later calls change only their
 * lines, samples and visibility. The subtree part is driven by parallel arrays of rows, charts and
 * histories that share one index.
 */
#include "Inspector/InspectorOverviewTab.h"

#include <QEvent>
#include <QLabel>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "Inspector/InspectorChartBlock.h"
#include "Inspector/InspectorFieldSection.h"
#include "Inspector/InspectorTabContent.h"
#include "Localization/MemoryByteFormat.h"
#include "Tokens/SpaceTokens.h"
#include "Views/TextStyle.h"

namespace quillmoor::appkit {

using InspectorTabContent::text;

namespace {

// The order is CPU, GPU, memory and has to match `treeRows_` and the histories in update, where
// index 1 is tested as the GPU entry. Moving an element here without the others would put one
// metric's samples under another's title.
const InspectorChartBlock::Spec kCharts[3] = {
    {"inspector.field.cpuHistory", "CPU history", "inspector.cpuHistory.accessibility", "Subtree CPU history",
     "qlm.inspector.cpuHistory", design::MetricHistoryChartStyle::cpuPercent},
    {"inspector.field.gpuHistory", "GPU history", "inspector.gpuHistory.accessibility", "Subtree GPU history",
     "qlm.inspector.gpuHistory", design::MetricHistoryChartStyle::gpuPercent},
    {"inspector.field.memoryHistory", "Memory history", "inspector.memoryHistory.accessibility",
     "Subtree memory history", "qlm.inspector.memoryHistory", design::MetricHistoryChartStyle::memoryBytes},
};

}  // namespace

InspectorOverviewTab::InspectorOverviewTab(QWidget *parent)
    : QWidget(parent) {
    fieldsPage_ = new QWidget;
    auto *column = new QVBoxLayout(fieldsPage_);
    column->setContentsMargins(design::SpaceTokens::s5, design::SpaceTokens::s5, design::SpaceTokens::s5,
                               design::SpaceTokens::s5);
    column->setSpacing(design::SpaceTokens::s4);
    identity_ = new InspectorFieldSection(text("inspector.overview.identitySection", "Identity"), fieldsPage_);
    metrics_ = new InspectorFieldSection(text("inspector.overview.processMetricsSection", "Process"), fieldsPage_);
    // Heading, rows and charts of the subtree get a widget of their own, so they sit closer
    // together (s3) than the sections of the page do (s4).
    auto *tree = new QWidget(fieldsPage_);
    auto *treeColumn = new QVBoxLayout(tree);
    treeColumn->setContentsMargins(0, 0, 0, 0);
    treeColumn->setSpacing(design::SpaceTokens::s3);
    treeHeading_ = InspectorFieldSection::makeHeading(text("inspector.overview.treeMetricsSection", "Subtree"), tree);
    treeColumn->addWidget(treeHeading_);
    for (int i = 0; i < 3; ++i) {
        // No heading for these sections, since `treeHeading_` already stands above all three. Each
        // row is followed directly by its chart.
        treeRows_[i] = new InspectorFieldSection(std::nullopt, tree);
        charts_[i] = new InspectorChartBlock(kCharts[i], tree);
        treeColumn->addWidget(treeRows_[i]);
        treeColumn->addWidget(charts_[i]);
    }
    details_ = new InspectorFieldSection(text("inspector.overview.detailsSection", "Details"), fieldsPage_);
    endedNote_ = new QLabel(text("inspector.overview.ended", "This process has ended. These are its last figures."),
                            fieldsPage_);
    endedNote_->setObjectName(QStringLiteral("qlm.inspector.overview.ended"));
    endedNote_->setWordWrap(true);
    endedNote_->setAccessibleName(endedNote_->text());
    // Shown by update only for a terminated process.
    endedNote_->hide();
    design::applyTextStyle(endedNote_, {design::TypeTokens::bodyEmph, design::ColorTokens::Content::secondary}, this);
    column->addWidget(endedNote_);
    column->addWidget(identity_);
    column->addWidget(metrics_);
    column->addWidget(tree);
    column->addWidget(details_);
    // Takes up the spare height, so the sections stay together at the top of a tall pane.
    column->addStretch(1);

    placeholder_ = new QLabel(text("inspector.placeholder", "\u2014"));
    placeholder_->setAlignment(Qt::AlignLeading | Qt::AlignTop);
    placeholder_->setContentsMargins(design::SpaceTokens::s5, design::SpaceTokens::s5, design::SpaceTokens::s5,
                                     design::SpaceTokens::s5);
    placeholder_->setAccessibleName(placeholder_->text());
    design::applyTextStyle(placeholder_, {design::TypeTokens::body, design::ColorTokens::Content::tertiary}, this);

    pages_ = new QStackedWidget;
    // The stack holds the scrolling wrapper, not `fieldsPage_` itself, which is why update selects
    // this page by index 0 and not by widget. It must therefore be added first.
    pages_->addWidget(InspectorStateHost::scrolling(fieldsPage_));
    pages_->addWidget(placeholder_);
    // The host wraps the whole stack, so an empty state covers the fields and the placeholder
    // alike.
    host_ = new InspectorStateHost(pages_, this);
    connect(host_, &InspectorStateHost::actionChosen, this, &InspectorOverviewTab::emptyStateActionChosen);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(host_);
}

void InspectorOverviewTab::update(const core::CapabilityResult<core::InspectorOverview> &overview,
                                  const InspectorPaneInputs &in, const InspectorEmptyState::HelperTask &helper) {
    // A process that ended keeps its last figures on screen while the store still has them.
    const bool ended = overview.state.kind() == core::CapabilityState::Kind::terminated;
    // An ended process gets the empty state only when neither the answer nor the selected row has
    // figures left. Any other state that is not available gets it at once, even if the inputs
    // still hold a summary.
    if (!overview.state.isAvailable() && !(ended && (overview.data || in.selectedSummary))) {
        host_->showEmpty(InspectorEmptyState::forState(overview.state, helper));
        return;
    }
    host_->showContent();
    endedNote_->setVisible(ended);
    // The answer's own record comes first. Without one, a record is built from the selected row
    // and its child count, so the fields can be filled before the answer carries data.
    std::optional<core::InspectorOverview> record = overview.data;
    if (!record && in.selectedSummary) {
        record = core::InspectorOverview::from(*in.selectedSummary, in.childCount);
    }
    // Reached only when the state is available but there is neither data nor a selected row, as
    // the ended case without figures has returned above.
    if (!record) {
        pages_->setCurrentWidget(placeholder_);
        return;
    }
    pages_->setCurrentIndex(0);
    identity_->setLines(InspectorTabContent::identityLines(*record));
    // Stays empty when GPU metrics are unavailable or no row is selected, so a missing figure is
    // not passed on as 0.
    std::optional<double> gpu;
    if (in.gpuMetricsAvailable && in.selectedSummary) gpu = in.selectedSummary->gpuPercent;
    metrics_->setLines(InspectorTabContent::processMetricLines(*record, gpu));
    details_->setLines(InspectorTabContent::detailLines(*record));

    // Makes a list of one line. The key is a fixed name that does not depend on the translated
    // label.
    auto row = [](QString key, const char *labelKey, const char *fallback, QString value) {
        return InspectorLines{{std::move(key), text(labelKey, fallback), std::move(value), true, false}};
    };
    treeRows_[0]->setLines(row(QStringLiteral("treeCPU"), "tree.column.treeCPU", "Tree CPU",
                               InspectorTabContent::percent(in.treeCPUPercent)));
    // Without GPU metrics the section is emptied as well as hidden, so no old percentage stays in
    // it.
    treeRows_[1]->setLines(in.gpuMetricsAvailable ? row(QStringLiteral("treeGPU"), "tree.column.treeGPU", "Tree GPU",
                                                        InspectorTabContent::percent(in.treeGPUPercent))
                                                  : InspectorLines{});
    treeRows_[1]->setVisible(in.gpuMetricsAvailable);
    treeRows_[2]->setLines(row(QStringLiteral("treeRSS"), "tree.column.treeRSS", "Tree RSS",
                               core::MemoryByteFormat::string(in.treeRSSBytes)));
    // Same order as `kCharts`; the pointers avoid copying the sample vectors and are used only
    // within this call.
    const std::vector<double> *histories[3] = {&in.cpuHistory, &in.gpuHistory, &in.rssHistory};
    for (int i = 0; i < 3; ++i) {
        // The GPU chart needs both flags, the others only the first. With history on and GPU
        // metrics unavailable, charts 0 and 2 show and chart 1 is hidden.
        const bool shown = in.showsMetricHistory && (i != 1 || in.gpuMetricsAvailable);
        charts_[i]->setVisible(shown);
        // A hidden chart is left with its old samples, and the update that shows it again also
        // gives it the current ones.
        if (shown) charts_[i]->setSamples(*histories[i]);
    }
}

void InspectorOverviewTab::changeEvent(QEvent *event) {
    if (event->type() == QEvent::PaletteChange) {
        // Repeats the styles given in the constructor, so a change to either label's style has to
        // be made in both places.
        design::applyTextStyle(placeholder_, {design::TypeTokens::body, design::ColorTokens::Content::tertiary}, this);
        design::applyTextStyle(endedNote_, {design::TypeTokens::bodyEmph, design::ColorTokens::Content::secondary}, this);
        // A heading's colour was taken from the palette it was made under: it follows the new one.
        InspectorFieldSection::styleHeading(treeHeading_, this);
    }
    QWidget::changeEvent(event);
}

}  // namespace quillmoor::appkit
