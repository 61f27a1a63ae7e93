#include "Outline/ProcessTreeContainer.h"

namespace quillmoor::appkit {

ProcessTreeContainerState ProcessTreeContainer::stateOf(const core::ProcessStore &store, const ProcessTreeSession *session,
                                                        const ProcessTreeModel *shown) {
    const auto &tree = store.currentDisplayTreeSnapshot();
    return {.isLiveTreeReady = store.isLiveTreeReady(),
            .lastPollError = store.lastPollError(),
            .liveProcessesEmpty = !store.hasLiveProcesses(),
            .visibleRootsEmpty = shown ? shown->rowCount() == 0 : !tree || tree->roots.empty(),
            .searchQuery = store.searchQuery(),
            .isFrozen = store.isFrozen(),
            .isBrowsingSavedSnapshot = store.isBrowsingSavedSnapshot(),
            .isReorderHeldForPointer = store.isReorderHeldForPointer(),
            .isPollingStopped = session != nullptr && session->isPollingStopped()};
}

ProcessTreeContainer ProcessTreeContainer::create(core::ProcessStore &store, ProcessTreeSession &session,
                                                  const core::HelperServing &helper, int rowHeight,
                                                  QWidget *parent) {
    auto *host = new ProcessOutlineHost(store, session, helper, nullptr, rowHeight);
    auto *container =
        new ProcessTreeContainerView(host->view(), stateOf(store, &session, host->model()), parent);
    // A row the user selects is selected through the session, which keeps its inspector in step.
    QObject::connect(host, &ProcessOutlineHost::userSelected, &session, &ProcessTreeSession::selectProcess);
    // The host's pass runs after the store and the session announced a change, so the values read here are
    // the new ones; the container changes nothing when they are the same.
    const auto follow = [container, host, &store, &session] {
        container->setState(stateOf(store, &session, host->model()));
    };
    QObject::connect(host, &ProcessOutlineHost::updatePassFinished, container, follow);
    QObject::connect(&session, &ProcessTreeSession::pollingStoppedChanged, container, follow);
    return {container, host};
}

}  // namespace quillmoor::appkit
