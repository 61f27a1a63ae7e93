// One read-only window over a saved snapshot or an opened snapshot document: the snapshot's process tree
// beside the inspector of the selected row. It owns its coordinator, and through it its stores, the
// read-only querier and the absent helper; it is deleted when closed.
#pragma once

#include <QWidget>

#include <functional>
#include <memory>

#include "Coordinator/SnapshotWindowRequest.h"
#include "Inspector/InspectorPaneInputs.h"
#include "Persistence/AppPreferences.h"
#include "SnapshotWindow/SnapshotProcessTree.h"
#include "SnapshotWindow/SnapshotWindowCoordinator.h"
#include "SnapshotWindow/SnapshotWindowMetadata.h"

class QAction;
class QSplitter;

namespace quillmoor::core {
class NextTurn;
}

namespace quillmoor::appkit {

// An inspector pane and how it takes new inputs.
struct SnapshotInspectorPane {
    QWidget *widget = nullptr;
    std::function<void(const InspectorPaneInputs &)> showInputs;
};
using SnapshotInspectorPaneFactory = std::function<SnapshotInspectorPane(
    core::InspectorStore &store, core::ProcessStore &processes, const core::HelperServing &helper, QWidget *parent)>;

// How a snapshot window is built; each part left empty gets its default.
struct SnapshotWindowParts {
    SnapshotTreeFactory makeTree;                    // default: makeSnapshotProcessTree
    SnapshotInspectorPaneFactory makeInspectorPane;  // default: the read-only inspector pane, overview only
    SnapshotWindowServices services;
    std::function<void()> quitApplication;           // default: closes every window
};

class SnapshotWindow final : public QWidget {
    Q_OBJECT
public:
    static constexpr QSize kDefaultSize{980, 680};
    static constexpr QSize kMinimumSize{820, 520};
    static constexpr int kTreeMinimumWidth = 480;
    static constexpr int kInspectorMinimumWidth = 320;
    static constexpr int kInspectorIdealWidth = 460;

    // The preferences are read once, here: later changes never reach an open window.
    SnapshotWindow(const SnapshotWindowRequest &request, const core::AppPreferences &preferences,
                   SnapshotWindowParts parts = {}, QWidget *parent = nullptr);
    ~SnapshotWindow() override;

    SnapshotWindowCoordinator &coordinator() { return *coordinator_; }
    QSplitter *splitter() const { return splitter_; }
    QWidget *treePane() const { return tree_; }
    QWidget *inspectorPane() const { return inspector_; }
    const InspectorPaneInputs &inspectorInputs() const { return inspectorInputs_; }

    // Shows the store's current values at once; announced changes arrive here one event-loop turn later.
    void refresh();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void splitTreeAndInspector();

    QUuid requestID_;
    SnapshotWindowMetadata metadata_;
    std::unique_ptr<SnapshotWindowCoordinator> coordinator_;
    QSplitter *splitter_ = nullptr;
    QWidget *tree_ = nullptr;
    QWidget *inspector_ = nullptr;
    std::function<void(const InspectorPaneInputs &)> showInspectorInputs_;
    InspectorPaneInputs inspectorInputs_;
    core::NextTurn *deferred_ = nullptr;
    QAction *closeAction_ = nullptr;
    QAction *quitAction_ = nullptr;
    bool split_ = false;
};

}  // namespace quillmoor::appkit
