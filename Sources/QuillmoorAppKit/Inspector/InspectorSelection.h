// The selected process as the inspector refresh needs it, and how the process store gives it.
#pragma once

#include <optional>

#include "Inspection/InspectorOverview.h"
#include "Model/ProcessSummary.h"

namespace quillmoor::core {
class ProcessStore;
}

namespace quillmoor::appkit {

struct InspectorSelection {
    core::ProcessSummary summary;
    core::InspectorQueryContext context;
    // The identity is a live process now. Only then may its details be queried: a query goes by pid, and
    // the pid of a row that has ended may belong to another process by now.
    bool isLive = false;

    bool operator==(const InspectorSelection &) const = default;
};

// The store's selected row: its summary (kept for a selected process that has ended), the number of its
// children in the current source (search and focus ignored) and its presentation as the tree shows it.
// None when nothing is selected or the selection has no summary.
std::optional<InspectorSelection> inspectorSelection(const core::ProcessStore &store);

}  // namespace quillmoor::appkit
