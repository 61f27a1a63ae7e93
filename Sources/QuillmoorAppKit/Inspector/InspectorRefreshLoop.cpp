#include "Inspector/InspectorRefreshLoop.h"

#include "Inspection/InspectorStore.h"
#include "Instrumentation/PollPipelineCounters.h"

namespace quillmoor::appkit {

InspectorRefreshLoop::InspectorRefreshLoop(const InspectorRefreshSource &source, core::InspectorStore &store,
                                           std::unique_ptr<InspectorLoopTimer> timer, QObject *parent)
    : QObject(parent), source_(source), store_(store), timer_(std::move(timer)),
      lastVisible_(source.isInspectorVisible()) {}

void InspectorRefreshLoop::start() {
    timer_->cancel();
    if (source_.isPollingRunning()) {
        arm();
    }
}

void InspectorRefreshLoop::stop() { timer_->cancel(); }

void InspectorRefreshLoop::arm() {
    timer_->arm(effectiveIntervalMs(source_.inspectorRefreshIntervalMs()), [this] { pass(); });
}

void InspectorRefreshLoop::pass() {
    if (!source_.isPollingRunning()) {
        return;  // polling stopped behind the owner's back: the loop ends with it
    }
    // Visibility is read at the tick too: an ingest may have armed the state while the pane was hidden.
    if (refreshState_ && source_.isInspectorVisible()) {
        refreshDetails();
    }
    arm();
}

void InspectorRefreshLoop::refreshDetails() {
    core::PollPipelineCounters::recordInspectorDetailRefresh();
    store_.refreshDetailTabs(refreshState_->summary, refreshState_->context);
}

void InspectorRefreshLoop::showEnded(const InspectorSelection &selection) {
    refreshState_.reset();
    // Shown as ended: the store answers a stale row without asking anybody.
    core::InspectorQueryContext ended = selection.context;
    ended.rowPresentation = core::RowPresentationState::staleDead;
    store_.load(selection.summary, ended);
}

void InspectorRefreshLoop::reloadSelection() {
    std::optional<InspectorSelection> selection = source_.inspectorSelection();
    if (!selection) {
        refreshState_.reset();
        store_.reset();
        return;
    }
    if (!selection->isLive) {
        showEnded(*selection);
        return;
    }
    refreshState_ = selection;
    store_.load(selection->summary, selection->context);
}

void InspectorRefreshLoop::refreshOverviewIfSelected() {
    std::optional<InspectorSelection> selection = source_.inspectorSelection();
    if (selection && !selection->isLive) {
        // The selected process has left the live tree since it was loaded: what the pane shows of it
        // (state, files, sockets) is no longer true.
        if (store_.overview().state.kind() != core::CapabilityState::Kind::terminated) showEnded(*selection);
        refreshState_.reset();
        return;
    }
    if (!selection) {
        refreshState_.reset();
        return;
    }
    refreshState_ = selection;
    store_.refreshOverview(selection->summary, selection->context);
}

void InspectorRefreshLoop::syncRefreshState() {
    std::optional<InspectorSelection> selection = source_.inspectorSelection();
    if (!source_.isInspectorVisible() || !selection || !selection->isLive) {
        refreshState_.reset();
        return;
    }
    refreshState_ = std::move(selection);
}

void InspectorRefreshLoop::catchUpDetailsIfNeeded() {
    syncRefreshState();
    if (refreshState_) {
        refreshDetails();
    }
}

void InspectorRefreshLoop::inspectorVisibilityChanged() {
    const bool visible = source_.isInspectorVisible();
    const bool shown = visible && !lastVisible_;
    lastVisible_ = visible;
    if (shown) {
        catchUpDetailsIfNeeded();
    } else {
        syncRefreshState();
    }
}

}  // namespace quillmoor::appkit
