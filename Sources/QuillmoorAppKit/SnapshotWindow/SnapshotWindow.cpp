#include "SnapshotWindow/SnapshotWindow.h"

#include <QAction>
#include <QApplication>
#include <QKeySequence>
#include <QShowEvent>
#include <QSplitter>
#include <QVBoxLayout>

#include <algorithm>

#include "Accessibility/QlmAccessibilityID.h"
#include "Environment/DesignEnvironment.h"
#include "Inspector/InspectorPane.h"
#include "Shell/ApplicationQuit.h"
#include "SnapshotWindow/SnapshotInspectorInputs.h"
#include "SnapshotWindow/SnapshotWindowRequestCoding.h"
#include "Support/NextTurn.h"

namespace quillmoor::appkit {

namespace {

using StoreChange = core::ProcessStore::Change;

// What the window follows: the selection for the inspector store, and what the inspector's inputs read of
// the selected row (its row, children, mark and subtree figures).
constexpr core::ProcessStore::Changes kFollowedStoreAspects =
    StoreChange::rows | StoreChange::selection | StoreChange::rowStates | StoreChange::browsing |
    StoreChange::gpuAvailability;

// A saved tree has no helper to install and no live process to fetch details of: the overview alone.
SnapshotInspectorPane readOnlyPane(core::InspectorStore &store, core::ProcessStore &processes,
                                   const core::HelperServing &, QWidget *parent) {
    auto *pane = new InspectorPane(store, processes, nullptr, {.showsDetailTabs = false}, parent);
    return {pane, [pane](const InspectorPaneInputs &inputs) {
                pane->setNetworkThroughputPreference(inputs.networkThroughputEnabled);
                pane->refreshInputs();
            }};
}

// The desktop's close keys with Ctrl+W among them, then Escape.
QList<QKeySequence> closeKeys() {
    QList<QKeySequence> keys = QKeySequence::keyBindings(QKeySequence::Close);
    const QKeySequence ctrlW(Qt::CTRL | Qt::Key_W);
    if (!keys.contains(ctrlW)) keys.prepend(ctrlW);
    keys.append(QKeySequence(Qt::Key_Escape));
    return keys;
}

}  // namespace

SnapshotWindow::SnapshotWindow(const SnapshotWindowRequest &request, const core::AppPreferences &preferences,
                               SnapshotWindowParts parts, QWidget *parent)
    : QWidget(parent, Qt::Window),
      requestID_(request.id),
      metadata_{SnapshotWindowMetadata::titleFor(request.snapshot.name), request.documentPath} {
    setAttribute(Qt::WA_DeleteOnClose);
    metadata_.apply(*this);
    coordinator_ = std::make_unique<SnapshotWindowCoordinator>(request.snapshot, rowStateMap(request),
                                                               request.focusIdentity, request.documentPath, preferences,
                                                               std::move(parts.services));
    SnapshotWindowCoordinator &c = *coordinator_;
    design::DesignEnvironment::setDensity(this, c.preferredDensity());

    splitter_ = new QSplitter(Qt::Horizontal, this);
    splitter_->setObjectName(QString::fromLatin1(core::QlmAccessibilityID::mainWindow));
    splitter_->setChildrenCollapsible(false);
    const SnapshotTreeFactory makeTree = parts.makeTree ? parts.makeTree : makeSnapshotProcessTree;
    tree_ = makeTree(c.processStore(), c, c.helper(), design::rowHeight(c.preferredDensity()), splitter_);
    tree_->setMinimumWidth(kTreeMinimumWidth);
    const SnapshotInspectorPaneFactory makeInspector = parts.makeInspectorPane ? parts.makeInspectorPane : readOnlyPane;
    SnapshotInspectorPane pane = makeInspector(c.inspectorStore(), c.processStore(), c.helper(), splitter_);
    inspector_ = pane.widget;
    showInspectorInputs_ = std::move(pane.showInputs);
    inspector_->setMinimumWidth(std::max(inspector_->minimumWidth(), kInspectorMinimumWidth));
    splitter_->addWidget(tree_);
    splitter_->addWidget(inspector_);
    splitter_->setStretchFactor(0, 1);
    splitter_->setStretchFactor(1, 0);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(splitter_);
    setMinimumSize(kMinimumSize);
    resize(kDefaultSize);
    splitTreeAndInspector();

    closeAction_ = new QAction(this);
    closeAction_->setObjectName(QStringLiteral("qlm.snapshotWindow.close"));
    closeAction_->setShortcuts(closeKeys());
    closeAction_->setShortcutContext(Qt::WindowShortcut);
    // Escape has nothing else to do here: a snapshot window never focuses a subtree.
    connect(closeAction_, &QAction::triggered, this, &QWidget::close);
    addAction(closeAction_);
    quitAction_ = ApplicationQuit::addQuitKeys(
        *this, [quit = parts.quitApplication] { quit ? quit() : QApplication::closeAllWindows(); });
    quitAction_->setObjectName(QStringLiteral("qlm.snapshotWindow.quit"));

    deferred_ = new core::NextTurn([this] { refresh(); }, this);
    connect(&c.processStore(), &core::ProcessStore::changed, deferred_,
            [deferred = deferred_](core::ProcessStore::Changes what) {
                if (what & kFollowedStoreAspects) deferred->schedule();
            });
    refresh();
}

SnapshotWindow::~SnapshotWindow() {
    // The tree and the inspector read the coordinator's stores: they go first.
    delete splitter_;
    splitter_ = nullptr;
}

void SnapshotWindow::refresh() {
    // However the selection moved (outline, keys, actions), the inspector follows it.
    coordinator_->followStoreSelection();
    InspectorPaneInputs inputs = snapshotInspectorPaneInputs(coordinator_->processStore());
    inspectorInputs_ = inputs;
    if (showInspectorInputs_) showInspectorInputs_(inputs);
}

// As in the main window, the tree takes most of the width: the inspector gives up width down to its minimum
// before the tree's columns would need scrolling sideways.
void SnapshotWindow::splitTreeAndInspector() {
    const int room = width() - splitter_->handleWidth();
    const int inspector = std::clamp(room - tree_->sizeHint().width(), kInspectorMinimumWidth, kInspectorIdealWidth);
    splitter_->setSizes({room - inspector, inspector});
}

void SnapshotWindow::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    if (event->spontaneous()) return;
    // The opener sizes the window to the screen after building it.
    if (!split_) {
        split_ = true;
        splitTreeAndInspector();
    }
    coordinator_->requestTreeFocus();
}

}  // namespace quillmoor::appkit
