/*
 * Shows the fields of a security result, or an empty state when there are none to show. The
 * constructor nests a field section in a scroll area inside a state host, and update then picks
 * which of the host's two pages is seen.
 */
#include "Inspector/InspectorSecurityTab.h"

#include <QScrollArea>
#include <QVBoxLayout>

#include "Inspector/InspectorFieldSection.h"
#include "Inspector/InspectorTabContent.h"
#include "Tokens/SpaceTokens.h"

namespace quillmoor::appkit {

InspectorSecurityTab::InspectorSecurityTab(QWidget *parent)
    : QWidget(parent) {
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(design::SpaceTokens::s5, design::SpaceTokens::s5, design::SpaceTokens::s5,
                               design::SpaceTokens::s5);
    section_ = new InspectorFieldSection(std::nullopt, content);
    column->addWidget(section_);
    // The stretch takes the spare height, so a short section stays at the top.
    column->addStretch(1);
    host_ = new InspectorStateHost(InspectorStateHost::scrolling(content), this);
    connect(host_, &InspectorStateHost::actionChosen, this, &InspectorSecurityTab::emptyStateActionChosen);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(host_);
}

void InspectorSecurityTab::update(const core::CapabilityResult<core::SecurityDetail> &security,
                                  const InspectorEmptyState::HelperTask &helper) {
    // Both are checked because the data is dereferenced below. The old lines are cleared too, so
    // the hidden page keeps nothing of an earlier process.
    if (!security.state.isAvailable() || !security.data) {
        section_->setLines({});
        host_->showEmpty(InspectorEmptyState::forState(security.state, helper));
        return;
    }
    section_->setLines(InspectorTabContent::securityLines(*security.data));
    host_->showContent();
}

}  // namespace quillmoor::appkit
