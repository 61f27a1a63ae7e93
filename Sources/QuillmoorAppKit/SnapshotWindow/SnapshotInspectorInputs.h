// What a snapshot window's inspector pane shows: the selected row's overview figures from the snapshot,
// without histories, network rates, detail tabs or charts, whatever the snapshot holds.
#pragma once

#include "Inspection/InspectorOverview.h"
#include "Inspector/InspectorPaneInputs.h"

namespace quillmoor::core {
class ProcessStore;
}

namespace quillmoor::appkit {

InspectorPaneInputs snapshotInspectorPaneInputs(core::ProcessStore &store);
// The row's children in the snapshot (whatever the search shows) and its stored mark, live when it has none.
core::InspectorQueryContext snapshotInspectorContext(const core::ProcessStore &store, const core::ProcessSummary &summary);

}  // namespace quillmoor::appkit
