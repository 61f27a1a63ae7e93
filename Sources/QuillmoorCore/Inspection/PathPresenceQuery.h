// Whether a plain text names a file, asked off the GUI thread: the text may name a file on a mount that
// never answers. The answer comes back on the receiver's thread, while the receiver lives.
#pragma once

#include <QString>

#include <utility>

#include "Inspection/ProcessLookupService.h"
#include "Support/FileJobs.h"
#include "Support/GuiReceiver.h"

namespace quillmoor::core {

// Asks ProcessLookupService::pathPresence(text) on a file worker, in the text's own lane, and calls
// then(receiver, presence) on the receiver's thread; nothing when the receiver is gone by then.
template <class Receiver, class Then>
void askPathPresence(const QString &text, Receiver *receiver, Then then) {
    FileJobs::post(text.trimmed(), [back = GuiReceiver<Receiver>(receiver), text, then = std::move(then)] {
        auto presence = ProcessLookupService::pathPresence(text);
        back.post([then, presence = std::move(presence)](Receiver &target) { then(target, presence); });
    });
}

}  // namespace quillmoor::core
