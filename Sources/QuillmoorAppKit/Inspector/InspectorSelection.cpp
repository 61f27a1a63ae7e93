/*
 * Turns the store's selected identity into the summary, query context and live flag that inspector
 * queries start from.
 */
#include "Inspector/InspectorSelection.h"

#include "Store/ProcessStore.h"
#include "Tree/ListedChildren.h"

namespace quillmoor::appkit {

std::optional<InspectorSelection> inspectorSelection(const core::ProcessStore &store) {
    const std::optional<core::ProcessSummary> summary = store.inspectorSummary(store.selectedIdentity());
    if (!summary) {
        return std::nullopt;
    }
    InspectorSelection selection;
    selection.summary = *summary;
    selection.context.childCount = static_cast<int64_t>(
        core::ListedChildren::listedUnder(summary->identity, store.childrenByParent(), store.processesByIdentity()).size());
    const core::RowStateMap &states = store.presentedRowStates();
    // A row without an entry in the map keeps the context's own default presentation.
    if (const auto it = states.find(summary->identity); it != states.end()) {
        selection.context.rowPresentation = it->second;
    }
    // Both conditions must hold: a pendingSpawned row found among the live processes counts as
    // live, but a staleDead row does not, even if its identity is still in that map.
    const bool presentedLive = selection.context.rowPresentation == core::RowPresentationState::live ||
                               selection.context.rowPresentation == core::RowPresentationState::pendingSpawned;
    selection.isLive = presentedLive && store.liveProcessesByIdentity().contains(summary->identity);
    return selection;
}

}  // namespace quillmoor::appkit
