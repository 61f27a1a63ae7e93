// The automation operations on the running application: find, inspect, freeze, export, reveal, sample
// and end a process. Everything that acts on the interface is handed to the router as a request, so an
// intent behaves exactly like the same request from a document or a desktop action. Called on the GUI
// thread; none of them waits for what it starts: a request that may ask the user (a confirmation, a save
// dialog, an alert) is checked now and delivered from the event loop once the caller has its answer. What
// acts on the live tree waits, in the router, until the tree has its first rows.
#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "Automation/IntentBridge.h"
#include "Automation/IntentError.h"
#include "Automation/ProcessEntity.h"
#include "Documents/SnapshotDocumentCodec.h"
#include "Inspection/ProcessExecutableReveal.h"
#include "Inspection/ProcessLookupService.h"

class QObject;

namespace quillmoor::core {
class WallClock;
}

namespace quillmoor::appkit {

struct ExportedProcessTree {
    QByteArray bytes;
    QString fileName;  // the capture's name, cleaned, with the document extension
};

class ProcessIntents {
public:
    explicit ProcessIntents(IntentBridge &bridge);
    ProcessIntents(IntentBridge &bridge, const core::WallClock &clock);
    ~ProcessIntents();
    ProcessIntents(const ProcessIntents &) = delete;
    ProcessIntents &operator=(const ProcessIntents &) = delete;

    // The live processes the text names (pid, name, path, desktop-file id); the interface is not touched.
    // `presence` is what ProcessLookupService::pathPresence said of the text, asked on a file worker. Where the
    // tree has no rows, the failure says why it has none.
    IntentResult<std::vector<ProcessEntity>> find(const QString &query,
                                                  const core::ProcessLookupService::PathPresence &presence) const;
    // The process when given (the query is then ignored), else the trimmed query. Where the tree has no rows and
    // none can come, the failure says why it has none (as for the other intents that name a process).
    IntentResult<IntentDone> inspect(const std::optional<ProcessEntity> &process,
                                     const std::optional<QString> &query) const;
    // Selects the process when given, then brings the main window forward, freezes the tree and offers the export
    // dialog.
    IntentResult<IntentDone> freeze(const std::optional<ProcessEntity> &process) const;
    using ExportReply = std::function<void(const IntentResult<ExportedProcessTree> &)>;
    // The tree on screen (a browsed snapshot while one is browsed) as document bytes; nothing is written to
    // disk. The document is taken on a later turn, once the live tree has rows, and encoded on a file worker
    // (a large tree takes a while), so `reply` runs later, on this thread, and not at all once these intents
    // or the router's target are gone.
    void exportTree(ExportReply reply) const;
    // Runs `work` on a later turn once the live tree has its first rows, after the requests asked before it;
    // at once without a router or a target, and not at all once these intents or the target are gone.
    void whenLiveTree(std::function<void()> work) const;
    // Turns a document into its bytes on the file worker (tests).
    using DocumentEncoder =
        std::function<std::variant<QByteArray, core::SnapshotFileError>(const core::QlmSnapshotDocument &)>;
    void setDocumentEncoder(DocumentEncoder encoder) { encoder_ = std::move(encoder); }
    // Fails at once when the process has no executable, or its file was found missing (the file itself is
    // not looked at here); a file manager that then shows nothing is the application's alert.
    IntentResult<IntentDone> reveal(const ProcessEntity &process) const;
    // Where reveal learns whether a file is there (tests).
    void setFilePresence(core::ProcessExecutableReveal::FilePresence present) { filePresence_ = std::move(present); }
    IntentResult<IntentDone> sample(const ProcessEntity &process) const;
    // Terminate, or force-terminate with `force`; the user still confirms in the application.
    IntentResult<IntentDone> end(const ProcessEntity &process, bool force) const;
    // Brings the main window forward and offers the export dialog for the tree on screen.
    IntentResult<IntentDone> offerExport() const;

private:
    // The router, or why requests cannot be routed.
    IntentResult<ExternalActionRouter *> routerForRequests() const;
    // An entity names a process that must still be live: a pid reused since is another process.
    std::optional<IntentError> checkLive(const ProcessEntity &process) const;
    // Checks the process now and routes the request from the event loop.
    IntentResult<IntentDone> routeForLive(const ProcessEntity &process, const ExternalActionRequest &request) const;
    // Hands `work` to the router for a later turn; unavailable without a router or a target.
    IntentResult<IntentDone> later(ExternalActionRouter::Work work) const;
    void exportTreeOf(ExternalActionTarget &target, ExportReply reply) const;

    IntentBridge &bridge_;
    const core::WallClock &clock_;
    // Context of the work that runs after the call has returned; dropped when these intents go first.
    std::unique_ptr<QObject> lifetime_;
    core::ProcessExecutableReveal::FilePresence filePresence_ = core::ProcessExecutableReveal::lastSeenPresence();
    DocumentEncoder encoder_ = &core::SnapshotDocumentCodec::encode;
};

}  // namespace quillmoor::appkit
