#include "Outline/ProcessTreeContainer.h"

namespace quillmoor::appkit {

ProcessTreeContainerState ProcessTreeContainer::stateOf(const core::ProcessStore &store, const ProcessTreeModel *shown) {
    const auto &tree = store.currentDisplayTreeSnapshot();
    return {.isLiveTreeReady = store.isLiveTreeReady(),
            .lastPollError = store.lastPollError(),
            .liveProcessesEmpty = !store.hasLiveProcesses(),
            .visibleRootsEmpty = shown ? shown->rowCount() == 0 : !tree || tree->roots.empty(),
            .searchQuery = store.searchQuery(),
            .isFrozen = store.isFrozen(),
            .isBrowsingSavedSnapshot = store.isBrowsingSavedSnapshot(),
            .isReorderHeldForPointer = store.isReorderHeldForPointer()};
}

ProcessTreeContainer ProcessTreeContainer::create(core::ProcessStore &store, ProcessTreeSession &session,
                                                  const core::HelperServing &helper, int rowHeight,
                                                  QWidget *parent) {
    auto *host = new ProcessOutlineHost(store, session, helper, nullptr, rowHeight);
    auto *container = new ProcessTreeContainerView(host->view(), &session, stateOf(store, host->model()), parent);
    // A row the user selects is selected through the session, which keeps its inspector in step.
    QObject::connect(host, &ProcessOutlineHost::userSelected, &session, &ProcessTreeSession::selectProcess);
    // The host's pass runs after the store and the session announced a change, so the values read here are
    // the new ones; the container changes nothing when they are the same.
    QObject::connect(host, &ProcessOutlineHost::updatePassFinished, container,
                     [container, host, &store] { container->setState(stateOf(store, host->model())); });
    return {container, host};
}

}  // namespace quillmoor::appkit
