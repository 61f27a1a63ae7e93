// The application commands' target in the program: the coordinator, held weakly so a command that arrives
// after it has gone does nothing.
#pragma once

#include <QPointer>

#include "Shell/ExplorerCommands.h"

namespace quillmoor::appkit {

class AppCoordinator;

class CoordinatorCommandTarget final : public CommandTarget {
public:
    explicit CoordinatorCommandTarget(AppCoordinator &coordinator);

    void showWelcomeTour() override;
    void selectInspectorTab(core::InspectorTab tab) override;

private:
    QPointer<AppCoordinator> coordinator_;
};

}  // namespace quillmoor::appkit
