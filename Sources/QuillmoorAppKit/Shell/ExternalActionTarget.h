// What requests from outside the main window (documents, desktop actions, D-Bus intents) need of the
// object that owns the main window's stores: the application coordinator in the program, a fake in tests.
// Every call comes on the GUI thread.
#pragma once

#include <QString>

#include <cstdint>

#include "Control/HelperReachability.h"
#include "Control/ProcessContextAction.h"
#include "Model/ProcessSummary.h"
#include "Shell/LiveTreeGate.h"

namespace quillmoor::core {
class ProcessStore;
}

namespace quillmoor::appkit {

class ExternalActionTarget {
public:
    virtual ~ExternalActionTarget() = default;

    // The main window's store: its live map, search text, freeze state, selection and browsed snapshot.
    virtual core::ProcessStore &processStore() = 0;
    // The user's freeze-on-selection preference.
    virtual bool freezeOnSelection() const = 0;
    // Both false when the application runs without a helper client.
    virtual core::HelperReachability helperReachability() const = 0;
    virtual QString appVersionString() const = 0;
    // Whether the live tree can take requests that act on it yet; they wait for it otherwise.
    virtual const LiveTreeGate &liveTreeGate() const = 0;
    // Why the live tree has no rows, for a caller whose request needs them (empty: nothing to say).
    virtual QString whyTreeHasNoRows() const { return {}; }

    // Raise the application (and, for the second call, its main window) above other windows.
    virtual void activateApplication() = 0;
    virtual void orderFrontMainWindow() = 0;
    // One more search-field focus request (the text selected, or, keeping it, the cursor after it), one more
    // tree focus request.
    virtual void requestSearchFocus() = 0;
    virtual void requestSearchFocusKeepingText() { requestSearchFocus(); }
    virtual void requestTreeFocus() = 0;
    // How often the user has put the keyboard somewhere in the main window (a key or a button pressed there):
    // a request that waited for the tree's rows moves the keyboard only when this has not changed meanwhile.
    virtual uint64_t userKeyboardPlacements() const { return 0; }
    virtual void reloadInspectorSelection() = 0;

    // Opens a read-only snapshot window for a local document; a bad document is the target's alert.
    virtual void openSnapshotDocument(const QString &localPath) = 0;
    // Starts a sample off the GUI thread and reports its end with the usual alerts; returns at once.
    virtual void sampleProcess(const core::ProcessSummary &summary) = 0;
    // Applies the action policy again and asks the user to confirm before any signal is sent.
    virtual void performProcessAction(core::ProcessContextAction action, const core::ProcessSummary &summary) = 0;
    virtual void revealExecutable(const core::ProcessSummary &summary) = 0;
    // Freezes the tree when it is live, then offers the export dialog.
    virtual void freezeAndExportSnapshot() = 0;
    // Offers the export dialog for the tree on screen, without freezing it.
    virtual void exportProcessTree() = 0;
};

}  // namespace quillmoor::appkit
