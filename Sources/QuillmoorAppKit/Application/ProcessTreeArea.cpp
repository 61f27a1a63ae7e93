/*
 * Puts the outline host's view into a container and keeps the container's state in step with the
 * store. The state is copied from the store once at construction and again after each burst of
 * store changes. A selection in the outline goes straight to the session through a callback.
 */
#include "Application/ProcessTreeArea.h"

#include <QTimer>

#include "Outline/ProcessOutlineHost.h"
#include "OutlineCells/ProcessTreeContainerView.h"
#include "Store/ProcessStore.h"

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

ProcessTreeArea makeProcessTreeArea(core::ProcessStore &store, ProcessTreeSession &session,
                                    const core::HelperServing &helper, int rowHeight) {
    // The callback holds the session by reference, so the session must outlive the host.
    auto *host = new ProcessOutlineHost(
        store, session, helper,
        [&session](const std::optional<core::ProcessIdentity> &identity) { session.selectProcess(identity); },
        nullptr, rowHeight);
    auto *container = new ProcessTreeContainerView(host->view(), &session, containerState(store));

    // The store announces before it changes: the container reads it one turn later, once per burst.
    auto *follow = new QTimer(container);
    follow->setSingleShot(true);
    follow->setInterval(0);
    QObject::connect(&store, &core::ProcessStore::willChange, follow, qOverload<>(&QTimer::start));
    // With the container as context object, the connection ends when the container is destroyed.
    // The store is held by reference and must still exist whenever the timer fires.
    QObject::connect(follow, &QTimer::timeout, container,
                     [container, &store] { container->setState(containerState(store)); });
    return {container, host, container};
}

}  // namespace quillmoor::appkit
