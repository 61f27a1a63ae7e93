// The security tab: the Linux facts that stand for a code signature, or an empty state.
#pragma once

#include <QWidget>

#include "Inspection/CapabilityState.h"
#include "Inspection/SecurityDetail.h"
#include "Inspector/InspectorEmptyState.h"
#include "Inspector/InspectorStateHost.h"

namespace quillmoor::appkit {

class InspectorFieldSection;

class InspectorSecurityTab final : public QWidget {
    Q_OBJECT
public:
    explicit InspectorSecurityTab(QWidget *parent = nullptr);

    void update(const core::CapabilityResult<core::SecurityDetail> &security, const InspectorEmptyState::HelperTask &helper);

signals:
    // The button of the tab's empty state (install or reinstall the helper).
    void emptyStateActionChosen(InspectorEmptyState::Action action);

private:
    InspectorStateHost *host_ = nullptr;
    InspectorFieldSection *section_ = nullptr;
};

}  // namespace quillmoor::appkit
