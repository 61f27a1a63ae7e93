// The sidebar's process menu, answered by the coordinator with the same policy as the outline's.
#pragma once

#include <QPointer>

#include "MainWindow/ProcessMenuModel.h"

namespace quillmoor::appkit {

class AppCoordinator;

class CoordinatorProcessMenu final : public ProcessMenuModel {
public:
    explicit CoordinatorProcessMenu(AppCoordinator &coordinator);
    std::vector<ProcessMenuSection> sections(const core::ProcessSummary &summary) const override;

private:
    QPointer<AppCoordinator> coordinator_;
};

}  // namespace quillmoor::appkit
