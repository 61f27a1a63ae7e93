/*
 * Builds the network page once and refills it on each update. Two hosts are nested: the outer one
 * swaps the whole page for an empty state when the socket answer is neither available nor
 * terminated, and the inner one swaps just the sockets part when the process has ended, so the
 * throughput blocks can stay on screen. Throughput figures come from the pane inputs and rows from
 * the socket answer. Styles are applied once the labels exist, and again when the palette or font
 * changes.
 */
#include "Inspector/InspectorNetworkTab.h"

#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>

#include "Inspector/InspectorChartBlock.h"
#include "Inspector/InspectorFieldSection.h"
#include "Inspector/InspectorNotedList.h"
#include "Inspector/InspectorTabContent.h"
#include "Tokens/SpaceTokens.h"
#include "Views/TextStyle.h"

namespace quillmoor::appkit {

using InspectorTabContent::text;

InspectorNetworkTab::InspectorNetworkTab(QWidget *parent)
    : QWidget(parent) {
    // Made without a parent, as it is handed to the outer host at the end of the constructor.
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(design::SpaceTokens::s5, design::SpaceTokens::s5, design::SpaceTokens::s5, 0);
    column->setSpacing(design::SpaceTokens::s4);

    // The own figures and their status line share one block, so update can hide both with a single
    // call.
    ownBlock_ = new QWidget(content);
    auto *ownColumn = new QVBoxLayout(ownBlock_);
    ownColumn->setContentsMargins(0, 0, 0, 0);
    ownColumn->setSpacing(design::SpaceTokens::s3);
    own_ = new InspectorFieldSection(text("inspector.network.throughputSection", "Throughput"), ownBlock_);
    ownStatus_ = new QLabel(ownBlock_);
    ownStatus_->setWordWrap(true);
    ownColumn->addWidget(own_);
    ownColumn->addWidget(ownStatus_);

    treeBlock_ = new QWidget(content);
    auto *treeColumn = new QVBoxLayout(treeBlock_);
    treeColumn->setContentsMargins(0, 0, 0, 0);
    treeColumn->setSpacing(design::SpaceTokens::s3);
    tree_ = new InspectorFieldSection(text("inspector.network.treeThroughputSection", "Subtree throughput"), treeBlock_);
    // Both charts live in the subtree block, so they disappear with it even when metric history is
    // on.
    receiveChart_ = new InspectorChartBlock({"inspector.field.netReceiveHistory", "Receive history",
                                             "inspector.netReceiveHistory.accessibility", "Subtree receive rate history",
                                             "qlm.inspector.netReceiveHistory",
                                             design::MetricHistoryChartStyle::networkBytesPerSecond},
                                            treeBlock_);
    sendChart_ = new InspectorChartBlock({"inspector.field.netSendHistory", "Send history",
                                          "inspector.netSendHistory.accessibility", "Subtree send rate history",
                                          "qlm.inspector.netSendHistory",
                                          design::MetricHistoryChartStyle::networkBytesPerSecond},
                                         treeBlock_);
    treeColumn->addWidget(tree_);
    treeColumn->addWidget(receiveChart_);
    treeColumn->addWidget(sendChart_);

    auto *socketPage = new QWidget;
    auto *socketColumn = new QVBoxLayout(socketPage);
    socketColumn->setContentsMargins(0, 0, 0, 0);
    socketColumn->setSpacing(design::SpaceTokens::s3);
    noSockets_ = new QLabel(text("inspector.network.noSockets", "No open sockets"), socketPage);
    noSockets_->setAccessibleName(noSockets_->text());
    sockets_ = new InspectorNotedList(text("inspector.network.socketsSection", "Sockets"), socketPage);
    // Right under the heading, however tall the pane: the list's share of the height is not its to fill.
    socketColumn->addWidget(noSockets_, 0, Qt::AlignTop);
    socketColumn->addWidget(sockets_, 1);
    // Wraps the list and the line that replaces it, but not the heading, which stays in place
    // above the ended state.
    socketsHost_ = new InspectorStateHost(socketPage, content);

    column->addWidget(ownBlock_);
    column->addWidget(treeBlock_);
    socketsHeading_ = InspectorFieldSection::makeHeading(text("inspector.network.socketsSection", "Sockets"), content);
    column->addWidget(socketsHeading_);
    // Spare height goes to the sockets part rather than to the throughput blocks above it.
    column->addWidget(socketsHost_, 1);

    host_ = new InspectorStateHost(content, this);
    connect(host_, &InspectorStateHost::actionChosen, this, &InspectorNetworkTab::emptyStateActionChosen);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(host_);
    // Has to come after the labels and the heading are made, because it styles them through their
    // pointers.
    applyStyles();
}

void InspectorNetworkTab::update(const core::CapabilityResult<std::vector<core::NetworkEndpointRow>> &sockets,
                                 const InspectorPaneInputs &inputs, bool overviewTerminated,
                                 const InspectorEmptyState::HelperTask &helper) {
    using Kind = core::CapabilityState::Kind;
    const Kind kind = sockets.state.kind();
    // A terminated answer passes this test on purpose: it still leads to the content page, and
    // only the sockets part is replaced further down.
    if (kind != Kind::available && kind != Kind::terminated) {
        // The old rows are dropped as well as covered, so socketModel does not go on offering
        // them.
        sockets_->setLines({}, std::nullopt);
        host_->showEmpty(InspectorEmptyState::forState(sockets.state, helper));
        return;
    }
    host_->showContent();

    ownBlock_->setVisible(inputs.networkThroughputEnabled);
    treeBlock_->setVisible(inputs.networkThroughputEnabled);
    if (inputs.networkThroughputEnabled) {
        // Either sign of the end is enough: the overview's answer or the presentation state of the
        // selected row.
        const bool ended = overviewTerminated || inputs.rowPresentation == core::RowPresentationState::snapshotEnded;
        const InspectorTabContent::Throughput own =
            InspectorTabContent::ownThroughput(ended, inputs.networkMetrics, inputs.networkThroughputStatus);
        own_->setLines(own.lines);
        ownStatus_->setVisible(own.statusLine.has_value());
        // Without a status line the text and the accessible name are emptied too, so the hidden
        // label keeps no old wording.
        ownStatus_->setText(own.statusLine.value_or(QString()));
        ownStatus_->setAccessibleName(ownStatus_->text());
        tree_->setLines(InspectorTabContent::treeThroughputLines(inputs.treeNetInRate, inputs.treeNetOutRate));
        receiveChart_->setVisible(inputs.showsMetricHistory);
        sendChart_->setVisible(inputs.showsMetricHistory);
        // Samples are set even while the charts are hidden, so these two lines do not depend on
        // showsMetricHistory.
        receiveChart_->setSamples(inputs.netReceiveHistory);
        sendChart_->setSamples(inputs.netSendHistory);
    }

    if (kind == Kind::terminated) {
        sockets_->setLines({}, std::nullopt);
        socketsHost_->showEmpty(InspectorEmptyState::ended());
        return;
    }
    socketsHost_->showContent();
    // Stands in for an answer that is available but carries no data, which then reads as no open
    // sockets. It is a named local because `rows` may refer to it until the end of the method.
    const std::vector<core::NetworkEndpointRow> none;
    const std::vector<core::NetworkEndpointRow> &rows = sockets.data ? *sockets.data : none;
    // The note is given the full total when the answer has one, otherwise the count of rows in
    // hand: 200 rows with a total of 950 pass 950, and without a total they pass 200.
    sockets_->setLines(InspectorTabContent::socketLines(rows),
                       InspectorTabContent::truncationNote("inspector.network.truncated",
                                                           sockets.totalRows.value_or(rows.size())));
    // The two conditions are opposites, so exactly one of the line and the list is set visible.
    noSockets_->setVisible(rows.empty());
    sockets_->setVisible(!rows.empty());
}

InspectorLinesModel &InspectorNetworkTab::socketModel() { return sockets_->model(); }

// Passes this tab as the last argument in each call, so a change to the tab's own palette or font
// means running it again.
void InspectorNetworkTab::applyStyles() {
    design::applyTextStyle(ownStatus_, {design::TypeTokens::caption, design::ColorTokens::Content::tertiary}, this);
    design::applyTextStyle(noSockets_, {design::TypeTokens::body, design::ColorTokens::Content::tertiary}, this);
    if (socketsHeading_) InspectorFieldSection::styleHeading(socketsHeading_, this);
}

void InspectorNetworkTab::changeEvent(QEvent *event) {
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange) applyStyles();
    QWidget::changeEvent(event);
}

}  // namespace quillmoor::appkit
