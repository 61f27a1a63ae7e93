// The overview tab: identity, own metrics, subtree metrics with their history charts, and details
// ending with the command line; an empty state when there is no record to show.
#pragma once

#include <QWidget>

#include "Inspection/CapabilityState.h"
#include "Inspection/InspectorOverview.h"
#include "Inspector/InspectorEmptyState.h"
#include "Inspector/InspectorLine.h"
#include "Inspector/InspectorPaneInputs.h"
#include "Inspector/InspectorStateHost.h"

class QLabel;
class QStackedWidget;

namespace quillmoor::appkit {

class InspectorChartBlock;
class InspectorFieldSection;

class InspectorOverviewTab final : public QWidget {
    Q_OBJECT
public:
    explicit InspectorOverviewTab(QWidget *parent = nullptr);

    void update(const core::CapabilityResult<core::InspectorOverview> &overview, const InspectorPaneInputs &inputs,
                const InspectorEmptyState::HelperTask &helper);

protected:
    void changeEvent(QEvent *event) override;

signals:
    // The button of the tab's empty state (install or reinstall the helper).
    void emptyStateActionChosen(InspectorEmptyState::Action action);

private:
    InspectorStateHost *host_ = nullptr;
    QStackedWidget *pages_ = nullptr;
    QWidget *fieldsPage_ = nullptr;
    QLabel *placeholder_ = nullptr;
    QLabel *endedNote_ = nullptr;
    QLabel *treeHeading_ = nullptr;
    InspectorFieldSection *identity_ = nullptr;
    InspectorFieldSection *metrics_ = nullptr;
    InspectorFieldSection *treeRows_[3] = {};
    InspectorChartBlock *charts_[3] = {};
    InspectorFieldSection *details_ = nullptr;
};

}  // namespace quillmoor::appkit
