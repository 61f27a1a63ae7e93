#include "Automation/IntentBridge.h"

#include "Store/ProcessStore.h"

namespace quillmoor::appkit {

const core::ProcessMap &IntentBridge::liveProcesses() const {
    static const core::ProcessMap empty;
    ExternalActionTarget *current = target();
    return current != nullptr ? current->processStore().liveProcessesByIdentity() : empty;
}

}  // namespace quillmoor::appkit
