#include "Outline/ProcessOutlineContextMenu.h"

#include <QMenu>

#include <memory>

#include "Inspection/ExecutableFactsWatch.h"
#include "Outline/ProcessContextMenuBuilder.h"
#include "Outline/ProcessOutlineHost.h"

namespace quillmoor::appkit {

namespace {

bool dependsOnExecutableFacts(core::ProcessContextAction action) {
    return action == core::ProcessContextAction::copySigningIdentity ||
           action == core::ProcessContextAction::revealExecutable;
}

}  // namespace

ProcessOutlineContextMenu::ProcessOutlineContextMenu(ProcessOutlineHost &host, core::ProcessStore &store,
                                                     ProcessTreeSession &session,
                                                     std::function<Environment()> environment,
                                                     core::ExecutableFactsWatch *watch)
    : QObject(&host),
      host_(host),
      store_(store),
      session_(&session),
      environment_(std::move(environment)),
      watch_(watch ? watch : &core::ExecutableFactsWatch::shared()) {}

std::vector<ProcessContextMenuSection> ProcessOutlineContextMenu::sectionsFor(const core::ProcessSummary &summary) const {
    ProcessTreeSession *session = session_.data();
    if (!session) return {};
    return ProcessContextMenuBuilder::sections(summary, session->processActionContext(summary), environment_());
}

bool ProcessOutlineContextMenu::factsPending(const core::ProcessSummary &summary) const {
    const Environment environment = environment_();
    return environment.executableFactsPending && environment.executableFactsPending(summary);
}

QMenu *ProcessOutlineContextMenu::outlineContextMenu(QTreeView &outline, const QModelIndex &index) {
    ProcessTreeSession *session = session_.data();
    const OutlineProcessItem *item = host_.model()->itemFromIndex(index.siblingAtColumn(0));
    if (!session || !item) return nullptr;
    // The clicked row becomes the only selected one (left alone when it already is).
    const QModelIndex row = index.siblingAtColumn(0);
    const QModelIndexList selected = outline.selectionModel()->selectedRows();
    if (selected.size() != 1 || selected.front() != row) {
        outline.selectionModel()->setCurrentIndex(row, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    // A copy: the item's summary is refreshed by later polls while the menu is open.
    const core::ProcessSummary summary = host_.model()->summaryOf(*item);
    QPointer<ProcessOutlineContextMenu> self(this);
    QMenu *menu = ProcessContextMenuBuilder::buildMenu(sectionsFor(summary),
                                                       [self, summary](core::ProcessContextAction action) {
                                                           if (self) self->chosen(action, summary);
                                                       });
    if (factsPending(summary)) {
        // The worker's answer may land while the menu is open: its items then say what was found.
        connect(watch_, &core::ExecutableFactsWatch::answered, menu, [self, menu, summary] {
            if (self) ProcessContextMenuBuilder::revalidate(*menu, self->sectionsFor(summary));
        });
    }
    return menu;
}

void ProcessOutlineContextMenu::chosen(core::ProcessContextAction action, const core::ProcessSummary &summary) {
    if (!dependsOnExecutableFacts(action) || !factsPending(summary)) {
        handleContextMenuAction(action, summary);
        return;
    }
    // Chosen before the worker answered: carried out once it has (the session checks the policy again then).
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = connect(watch_, &core::ExecutableFactsWatch::answered, this, [this, action, summary, connection] {
        if (factsPending(summary)) return;
        disconnect(*connection);
        handleContextMenuAction(action, summary);
    });
}

void ProcessOutlineContextMenu::handleContextMenuAction(core::ProcessContextAction action,
                                                        const core::ProcessSummary &summary) {
    ProcessTreeSession *session = session_.data();
    if (!session) return;
    session->performProcessAction(action, summary);
    ProcessOutlineView *view = host_.view();
    if (!view) return;
    switch (action) {
    case core::ProcessContextAction::expandSubtree:
    case core::ProcessContextAction::collapseSubtree:
        // In a search result the store kept the request for the tree, which takes it up here.
        host_.followStoreExpansion();
        host_.refreshAllVisibleRows();
        if (view->window()) view->setFocus(Qt::OtherFocusReason);
        return;
    default:
        // Focus and every other action reach the tree through the update pass.
        return;
    }
}

}  // namespace quillmoor::appkit
