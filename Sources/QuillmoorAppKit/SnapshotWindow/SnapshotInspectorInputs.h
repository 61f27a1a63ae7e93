// What a snapshot window's inspector pane shows: the selected row's overview figures from the snapshot,
// without histories, network rates, detail tabs or charts, whatever the snapshot holds.
#pragma once

#include "MainWindow/InspectorPaneInputs.h"

namespace quillmoor::core {
class ProcessStore;
}

namespace quillmoor::appkit {

InspectorPaneInputs snapshotInspectorPaneInputs(core::ProcessStore &store);

}  // namespace quillmoor::appkit
