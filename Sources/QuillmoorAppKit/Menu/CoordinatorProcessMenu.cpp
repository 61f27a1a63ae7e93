/*
 * Answers the menu for one process by asking the coordinator for its availability and pinned
 * state, then converting the builder's sections into the sidebar's own types. Once the coordinator
 * is gone the menu has no sections.
 */
#include "Menu/CoordinatorProcessMenu.h"

#include "Coordinator/AppCoordinator.h"
#include "Outline/ProcessContextMenuBuilder.h"

namespace quillmoor::appkit {

CoordinatorProcessMenu::CoordinatorProcessMenu(AppCoordinator &coordinator) : coordinator_(&coordinator) {}

std::vector<ProcessMenuSection> CoordinatorProcessMenu::sections(const core::ProcessSummary &summary) const {
    AppCoordinator *coordinator = coordinator_.data();
    if (!coordinator) return {};
    const bool pinned = coordinator->processStore().pinnedIdentities().contains(summary.identity);
    std::vector<ProcessMenuSection> result;
    for (const auto &section : ProcessContextMenuBuilder::sections(coordinator->processActions().availability(summary), pinned)) {
        ProcessMenuSection converted{section.title, {}};
        for (const auto &item : section.items) {
            // Hidden and disabled entries are kept with their flags, so the code showing the menu
            // must honour both.
            converted.entries.push_back({item.title, item.action, item.state.visible, item.state.enabled});
        }
        result.push_back(std::move(converted));
    }
    return result;
}

}  // namespace quillmoor::appkit
