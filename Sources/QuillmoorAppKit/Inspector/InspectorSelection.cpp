#include "Inspector/InspectorSelection.h"

#include "Store/ProcessStore.h"

namespace quillmoor::appkit {

std::optional<InspectorSelection> inspectorSelection(const core::ProcessStore &store) {
    const std::optional<core::ProcessSummary> summary = store.inspectorSummary(store.selectedIdentity());
    if (!summary) {
        return std::nullopt;
    }
    InspectorSelection selection;
    selection.summary = *summary;
    const core::ChildrenByPid &children = store.childrenByParent();
    if (const auto it = children.find(summary->identity.pid); it != children.end()) {
        selection.context.childCount = static_cast<int64_t>(it->second.size());
    }
    const core::RowStateMap &states = store.presentedRowStates();
    if (const auto it = states.find(summary->identity); it != states.end()) {
        selection.context.rowPresentation = it->second;
    }
    const bool presentedLive = selection.context.rowPresentation == core::RowPresentationState::live ||
                               selection.context.rowPresentation == core::RowPresentationState::pendingSpawned;
    selection.isLive = presentedLive && store.liveProcessesByIdentity().contains(summary->identity);
    return selection;
}

}  // namespace quillmoor::appkit
