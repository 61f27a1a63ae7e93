// The outline's context menu: selects the clicked row, builds the menu for that row's own process and,
// once an item is chosen, performs it through the session and brings the outline's rows up to date.
// Items about the executable that the file worker has not answered yet are offered, and the open menu is
// checked again when the answer lands; one chosen before that is carried out once it has.
#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

#include "Control/ProcessTreeActionPolicy.h"
#include "Outline/ProcessContextMenuBuilder.h"
#include "Outline/ProcessOutlineContextMenuHandling.h"
#include "Outline/ProcessTreeSession.h"
#include "Store/ProcessStore.h"

namespace quillmoor::core {
class ExecutableFactsWatch;
}

namespace quillmoor::appkit {

class ProcessOutlineHost;

class ProcessOutlineContextMenu final : public QObject, public ProcessOutlineContextMenuHandling {
    Q_OBJECT
public:
    using Environment = core::ProcessTreeActionPolicy::Environment;

    // A child of the host; over the program's own environment and the shared watch unless a test says otherwise.
    ProcessOutlineContextMenu(ProcessOutlineHost &host, core::ProcessStore &store, ProcessTreeSession &session,
                              std::function<Environment()> environment = Environment::current,
                              core::ExecutableFactsWatch *watch = nullptr);

    QMenu *outlineContextMenu(QTreeView &outline, const QModelIndex &index) override;
    void handleContextMenuAction(core::ProcessContextAction action, const core::ProcessSummary &summary);

private:
    std::vector<ProcessContextMenuSection> sectionsFor(const core::ProcessSummary &summary) const;
    bool factsPending(const core::ProcessSummary &summary) const;
    // Carries out `action` now, or once the executable's facts have landed when the action depends on them.
    void chosen(core::ProcessContextAction action, const core::ProcessSummary &summary);

    ProcessOutlineHost &host_;
    core::ProcessStore &store_;
    QPointer<ProcessTreeSession> session_;
    std::function<Environment()> environment_;
    core::ExecutableFactsWatch *watch_;
};

}  // namespace quillmoor::appkit
