// Gives an outline host its keys, double click and context menu.
#pragma once

namespace quillmoor::core {
class ProcessStore;
}

namespace quillmoor::appkit {

class ProcessOutlineHost;
class ProcessTreeSession;

// Called once by the host while it builds its view; the handlers are children of the host.
void attachProcessOutlineActions(ProcessOutlineHost &host, core::ProcessStore &store, ProcessTreeSession &session);

}  // namespace quillmoor::appkit
