/*
 * Forwards the welcome tour and inspector tab commands to the coordinator, checking the weak
 * pointer on each call.
 */
#include "Menu/CoordinatorCommandTarget.h"

#include "Coordinator/AppCoordinator.h"

namespace quillmoor::appkit {

CoordinatorCommandTarget::CoordinatorCommandTarget(AppCoordinator &coordinator) : coordinator_(&coordinator) {}

void CoordinatorCommandTarget::showWelcomeTour() {
    if (coordinator_) coordinator_->showWelcomeTour();
}

void CoordinatorCommandTarget::selectInspectorTab(core::InspectorTab tab) {
    // The store is reached through the coordinator each time, so no reference to it is kept.
    AppCoordinator *coordinator = coordinator_.data();
    if (!coordinator) return;
    core::InspectorStore &store = coordinator->inspectorStore();
    store.setSelectedTab(tab);
}

}  // namespace quillmoor::appkit
