// The network tab: the process's own throughput, its subtree's with two history charts, then its sockets.
#pragma once

#include <QWidget>

#include <vector>

#include "Inspection/CapabilityState.h"
#include "Inspection/NetworkEndpointRow.h"
#include "Inspector/InspectorEmptyState.h"
#include "Inspector/InspectorLinesModel.h"
#include "Inspector/InspectorPaneInputs.h"
#include "Inspector/InspectorStateHost.h"

class QLabel;

namespace quillmoor::appkit {

class InspectorChartBlock;
class InspectorFieldSection;
class InspectorNotedList;

// Keeps no copy of the answer or the inputs: what it shows is what the last update wrote into its
// widgets, so a change in either needs a fresh call.
class InspectorNetworkTab final : public QWidget {
    Q_OBJECT
public:
    explicit InspectorNetworkTab(QWidget *parent = nullptr);

    // `overviewTerminated` lets the own throughput be treated as ended even while the socket
    // answer still says available.
    void update(const core::CapabilityResult<std::vector<core::NetworkEndpointRow>> &sockets,
                const InspectorPaneInputs &inputs, bool overviewTerminated, const InspectorEmptyState::HelperTask &helper);

    // Refers to the model inside the socket list, so it must not be used after the tab is gone.
    InspectorLinesModel &socketModel();
    // The outer host, around the whole tab, not the one around the sockets.
    InspectorStateHost *host() const { return host_; }
    QLabel *socketsHeading() const { return socketsHeading_; }
    QLabel *noSocketsLine() const { return noSockets_; }

protected:
    void changeEvent(QEvent *event) override;

signals:
    // The button of the tab's empty state (install or reinstall the helper).
    void emptyStateActionChosen(InspectorEmptyState::Action action);

private:
    void applyStyles();

    // Set once in the constructor and owned through Qt's parent chain, so none of these is deleted
    // by hand.
    InspectorStateHost *host_ = nullptr;
    QWidget *ownBlock_ = nullptr;
    InspectorFieldSection *own_ = nullptr;
    QLabel *ownStatus_ = nullptr;
    QWidget *treeBlock_ = nullptr;
    InspectorFieldSection *tree_ = nullptr;
    InspectorChartBlock *receiveChart_ = nullptr;
    InspectorChartBlock *sendChart_ = nullptr;
    // Takes the place of `sockets_` when an answer has no rows.
    QLabel *noSockets_ = nullptr;
    QLabel *socketsHeading_ = nullptr;
    InspectorNotedList *sockets_ = nullptr;
    // Nested in `host_`, so its ended state shows only while the outer host shows content.
    InspectorStateHost *socketsHost_ = nullptr;
};

}  // namespace quillmoor::appkit
