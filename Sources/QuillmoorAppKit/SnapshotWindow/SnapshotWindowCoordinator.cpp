/*
 * Holds the state behind one snapshot window: it puts a saved tree into a store of its own,
 * selects a row and keeps the inspector store in step with the selection. selectProcess reloads
 * the inspector at once; a selection made directly in the store reaches it when
 * followStoreSelection is called. Actions go through a controller built with the read-only policy.
 * Column changes stay in this object's fields and are announced by signals, without being written
 * back to the preferences.
 */
#include "SnapshotWindow/SnapshotWindowCoordinator.h"

#include <QCoreApplication>

#include <unordered_map>

#include "Actions/ProcessActionController.h"
#include "Inspection/ProcessExecutableReveal.h"
#include "Outline/Cells/ProcessColumnLayout.h"
#include "Outline/Cells/ProcessIconCache.h"
#include "Platform/Clipboard.h"
#include "Platform/ExecutableRevealer.h"
#include "SnapshotWindow/SnapshotIconReferences.h"
#include "SnapshotWindow/SnapshotInspectorInputs.h"
#include "SnapshotWindow/SnapshotReadOnlyInspectorQuerier.h"

namespace quillmoor::appkit {

namespace {

// The rows above `identity` in the displayed tree are expanded, so the tree shows the row it selects.
void revealInTree(core::ProcessStore &store, const core::ProcessIdentity &identity) {
    // An identity the store has no summary for leaves the expansion as it was.
    if (!store.inspectorSummary(identity)) return;
    std::unordered_map<core::ProcessIdentity, int32_t> parentPid;
    // Turns the parent-to-children map round so that the walk below can climb. emplace keeps the
    // first parent found for a child.
    for (const auto &[pid, children] : store.childrenByParent()) {
        for (const core::ProcessIdentity &child : children) parentPid.emplace(child, pid);
    }
    // The map names a parent by pid alone, and several rows may share a pid with different start
    // times. The latest start wins: of pid 40 started at 1000 and at 2000, the row of 2000 is
    // taken.
    std::unordered_map<int32_t, core::ProcessIdentity> newestByPid;
    for (const auto &[row, summary] : store.processesByIdentity()) {
        const auto [it, added] = newestByPid.emplace(row.pid, row);
        if (!added && it->second.startTimeUnixMs < row.startTimeUnixMs) it->second = row;
    }
    // Starts from what is expanded already, so revealing a row collapses nothing.
    core::IdentitySet expanded = store.expandedIdentities();
    // Ends the climb when parent links form a circle. With A under B and B under A, a climb from A
    // expands B, meets A again and stops.
    core::IdentitySet visited{identity};
    core::ProcessIdentity current = identity;
    for (auto up = parentPid.find(current); up != parentPid.end(); up = parentPid.find(current)) {
        const auto parent = newestByPid.find(up->second);
        // A parent pid without a row also ends the climb; the ancestors found so far are still
        // expanded.
        if (parent == newestByPid.end() || !visited.insert(parent->second).second) break;
        expanded.insert(parent->second);
        current = parent->second;
    }
    store.setExpandedIdentities(expanded);
}

}  // namespace

// The initialisers read the executor and the icon folder from services before the last one moves
// it away. Members are initialised in the order of their declaration, so services_ has to stay
// declared after inspectorStore_ and snapshot_.
SnapshotWindowCoordinator::SnapshotWindowCoordinator(const core::SavedTreeSnapshot &snapshot,
                                                     const core::RowStateMap &rowStates,
                                                     const std::optional<core::ProcessIdentity> &focusIdentity,
                                                     const std::optional<QString> &documentPath,
                                                     const core::AppPreferences &preferences,
                                                     SnapshotWindowServices services, QObject *parent)
    : ProcessTreeSession(parent),
      id_(QUuid::createUuid()),
      processStore_(std::make_unique<core::ProcessStore>()),
      inspectorStore_(std::make_unique<core::InspectorStore>(std::make_shared<SnapshotReadOnlyInspectorQuerier>(),
                                                             services.inspectorExecutor)),
      snapshot_(withIconReferencesInFolder(snapshot, services.iconFolder.value_or(ProcessIconCache::defaultIconFolder()))),
      documentPath_(documentPath),
      preferredDensity_(design::densityFromRawValue(preferences.density).value_or(design::QlmDensity::comfortable)),
      zebraStriping_(preferences.zebraStriping),
      showSubprocessCount_(preferences.showSubprocessCount),
      processColumnOrder_(preferences.processColumnOrder),
      hiddenProcessColumns_(preferences.hiddenProcessColumns),
      services_(std::move(services)) {
    // The defaults are filled in before makeActions copies the services: one set later would not
    // reach the controller.
    if (!services_.copyText) services_.copyText = copyTextToClipboard;
    if (!services_.fileManager) services_.fileManager = FileManagerBackend::system();
    if (!services_.policyEnvironment) services_.policyEnvironment = core::ProcessTreeActionPolicy::Environment::current;
    actions_ = makeActions();

    core::ProcessStore &store = *processStore_;
    store.setFreezeOnSelection(false);
    // The store gets the filtered copy, not the constructor's argument, so no row brings in an
    // icon reference from outside the icon folder.
    store.enterBrowsingSavedSnapshot(snapshot_, false);
    // Kept with the browsed rows, where selecting a row never removes them.
    store.setBrowseRowStates(rowStates);
    store.markLiveTreeDisplayReady();
    std::optional<core::ProcessIdentity> initial = focusIdentity;
    // Without a requested row the first visible root is taken, which needs the snapshot to be in
    // the store already. An empty tree leaves the selection empty.
    if (!initial) {
        const core::IdentityList roots = store.visibleRootIdentities();
        if (!roots.empty()) initial = roots.front();
    }
    store.select(initial);
    // The row selected at the capture may sit under collapsed rows: the tree shows it, as the inspector does.
    if (initial) revealInTree(store, *initial);
    reloadInspectorSelection();
}

SnapshotWindowCoordinator::~SnapshotWindowCoordinator() = default;

void SnapshotWindowCoordinator::reloadInspectorSelection() {
    core::ProcessStore &store = *processStore_;
    const std::optional<core::ProcessIdentity> selected = store.selectedIdentity();
    // Recorded before the summary is looked up, so a selected row without a summary also counts as
    // inspected and followStoreSelection does not retry it.
    inspectedSelection_ = selected;
    const std::optional<core::ProcessSummary> summary = store.inspectorSummary(selected);
    // Without a summary the inspector is reset, so it does not go on showing the row selected
    // before.
    if (!summary) {
        inspectorStore_->reset();
        return;
    }
    inspectorStore_->load(summary, snapshotInspectorContext(store, *summary));
}

// Can be called after any store change: while the selection is the one last inspected, it returns
// without loading the inspector again.
void SnapshotWindowCoordinator::followStoreSelection() {
    if (inspectedSelection_ && *inspectedSelection_ == processStore_->selectedIdentity()) return;
    reloadInspectorSelection();
}

void SnapshotWindowCoordinator::raiseTreeFocusToken() {
    // The count goes up before the signals, so a listener reads the new value. Each request gives
    // a new number, so a second one in a row is still noticed as a change.
    ++treeFocusToken_;
    emit treeFocusTokenChanged();
    emit sessionChanged();
}

void SnapshotWindowCoordinator::requestTreeFocus() { raiseTreeFocusToken(); }

// Reloads even when the identity is selected already, unlike followStoreSelection, which then
// finds this selection recorded and does nothing.
void SnapshotWindowCoordinator::selectProcess(std::optional<core::ProcessIdentity> identity) {
    processStore_->select(identity);
    reloadInspectorSelection();
}

void SnapshotWindowCoordinator::exitSubtreeFocus() {
    // With no focused subtree there is nothing to pop, and the inspector is not reloaded either.
    if (!processStore_->focusedIdentity()) return;
    processStore_->popSubtreeFocus();
    reloadInspectorSelection();
}

// Pinning, browsing and helper reachability are fixed whatever the row; the subtree focus and the
// child count come from the store. This count is taken from childIdentities, the inspector's from
// ListedChildren, so the two need not agree.
core::ProcessActionContext SnapshotWindowCoordinator::processActionContext(const core::ProcessSummary &summary) const {
    const auto &focused = processStore_->focusedIdentity();
    return {.isPinned = false,
            .isBrowsingSnapshot = true,
            .isSubtreeFocusedOnProcess = focused && *focused == summary.identity,
            .childCount = static_cast<int>(processStore_->childIdentities(summary.identity).size()),
            .currentProcessPID = static_cast<int32_t>(QCoreApplication::applicationPid()),
            .helperReachability = {false, false}};
}

std::unique_ptr<ProcessActionController> SnapshotWindowCoordinator::makeActions() {
    ProcessActionServices actions;
    actions.copyText = services_.copyText;
    actions.policyEnvironment = services_.policyEnvironment;
    // Only the file manager is asked to show the item; no fallback opens anything a snapshot names, and
    // nothing is reported. The action runs only when the policy found the file there, so it is not looked
    // at again here (that would stat it on the GUI thread).
    actions.reveal = [fileManager = services_.fileManager](const core::ProcessSummary &summary,
                                                           std::function<void(bool)>) {
        // A path that is blank after trimming asks the file manager for nothing. The result is
        // true either way, and the callback passed in is never called.
        if (const QString path = summary.executablePath.trimmed(); !path.isEmpty()) {
            fileManager->showItem(path, [](bool) {});
        }
        return true;
    };
    // The controller is handed the store, this object and the helper by reference or pointer, so
    // it must not be used once one of them is gone.
    return std::make_unique<ProcessActionController>(*processStore_, *this, &helper_,
                                                     ProcessActionPolicy::readOnlySnapshot(documentPath_),
                                                     std::move(actions), nullptr, nullptr);
}

void SnapshotWindowCoordinator::performProcessAction(core::ProcessContextAction action,
                                                     const core::ProcessSummary &summary) {
    actions_->perform(action, summary);
}

void SnapshotWindowCoordinator::setProcessColumnOrder(const QStringList &order) {
    // An unchanged order is not announced, which spares listeners a needless update.
    if (processColumnOrder_ == order) return;
    processColumnOrder_ = order;
    emit columnsChanged();
    emit sessionChanged();
}

void SnapshotWindowCoordinator::toggleProcessColumnVisibility(const QString &identifier) {
    // The name column cannot be hidden: a request for it changes nothing and sends no signal.
    if (identifier == QLatin1String("name")) return;
    hiddenProcessColumns_ = ProcessColumnLayout::toggledHidden(hiddenProcessColumns_, identifier);
    emit columnsChanged();
    emit sessionChanged();
}

void SnapshotWindowCoordinator::resetProcessColumns() {
    // Both lists become empty; they do not go back to the preferences the window was opened with.
    processColumnOrder_.clear();
    hiddenProcessColumns_.clear();
    emit columnsChanged();
    emit sessionChanged();
}

}  // namespace quillmoor::appkit
