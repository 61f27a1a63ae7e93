#include "SnapshotWindow/SnapshotProcessTree.h"

#include "MainWindow/DeferredRefresh.h"
#include "Outline/ProcessOutlineHost.h"
#include "OutlineCells/ProcessTreeContainerView.h"

namespace quillmoor::appkit {

namespace {

ProcessTreeContainerState containerState(core::ProcessStore &store) {
    return {.isLiveTreeReady = store.isLiveTreeReady(),
            .lastPollError = store.lastPollError(),
            .liveProcessesEmpty = !store.hasLiveProcesses(),
            .visibleRootsEmpty = store.visibleRootIdentities().empty(),
            .searchQuery = store.searchQuery(),
            .isFrozen = store.isFrozen(),
            .isBrowsingSavedSnapshot = store.isBrowsingSavedSnapshot(),
            .isReorderHeldForPointer = store.isReorderHeldForPointer()};
}

}  // namespace

QWidget *makeSnapshotProcessTree(core::ProcessStore &store, ProcessTreeSession &session,
                                 const core::HelperServing &helper, int rowHeight, QWidget *parent) {
    auto *host = new ProcessOutlineHost(
        store, session, helper, [&session](const std::optional<core::ProcessIdentity> &identity) {
            session.selectProcess(identity);
        },
        nullptr, rowHeight);
    auto *container = new ProcessTreeContainerView(host->view(), &session, containerState(store), parent);
    auto *follow = new DeferredRefresh([container, &store] { container->setState(containerState(store)); }, container);
    QObject::connect(&store, &core::ProcessStore::willChange, follow, &DeferredRefresh::schedule);
    return container;
}

}  // namespace quillmoor::appkit
