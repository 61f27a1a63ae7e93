// The inspector pane: a header for the selected process, a bar of five tabs and the selected tab's body.
// It fetches nothing and runs no timer: it shows the inspector store's results and what the process store
// holds for the selected row, and writes only the store's selected tab and the helper actions.
#pragma once

#include <QWidget>

#include <memory>

#include "Inspector/InspectorEmptyState.h"
#include "Inspector/InspectorPaneInputs.h"
#include "Support/NextTurn.h"

class QAbstractButton;
class QStackedWidget;
class QTabBar;

namespace quillmoor::core {
class InspectorStore;
class ProcessStore;
}

namespace quillmoor::appkit {

class InspectorHeader;
class InspectorHelperActions;
class InspectorListTab;
class InspectorNetworkTab;
class InspectorOverviewTab;
class InspectorSecurityTab;

struct InspectorPaneOptions {
    // Snapshot windows show the overview alone, without histories.
    bool showsDetailTabs = true;
    // A row of plain buttons, each with its own identifier, stands in for the tab bar.
    bool uiTestMode = false;
    bool networkThroughputPreference = false;
};

class InspectorPane final : public QWidget {
    Q_OBJECT
public:
    // `helper` may be null (a read-only helper): its buttons are then shown disabled. It must outlive the pane.
    InspectorPane(core::InspectorStore &store, core::ProcessStore &processes, InspectorHelperActions *helper,
                  InspectorPaneOptions options = {}, QWidget *parent = nullptr);
    ~InspectorPane() override;

    void setNetworkThroughputPreference(bool enabled);
    // Reads the process store again now (the pane also does so after each change it announces).
    void refreshInputs();
    const InspectorPaneInputs &inputs() const { return inputs_; }

    // "none", or "pid-startTime" of the shown process: changes exactly when another process is shown.
    static QString selectionKey(const std::optional<core::ProcessSummary> &summary);

    InspectorHeader *header() const { return header_; }
    QTabBar *tabBar() const { return tabBar_; }
    InspectorListTab *filesTab() const { return files_; }
    InspectorNetworkTab *networkTab() const { return network_; }
    InspectorListTab *threadsTab() const { return threads_; }

signals:
    // Another process (or none) is shown now; the owner reloads the inspector store for it.
    void selectionKeyChanged(const QString &key);
    // The pane came on screen or left it; the owner tells the inspector loop.
    void paneVisibilityChanged(bool visible);

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    InspectorEmptyState::HelperTask helperTask() const;
    void runHelperAction(InspectorEmptyState::Action action);
    void syncSelectedTab();
    void updateHeader();
    void updateOverview();
    void updateFiles();
    void updateNetwork();
    void updateSecurity();
    void updateThreads();
    void updateAll();

    core::InspectorStore &store_;
    core::ProcessStore &processes_;
    InspectorHelperActions *helper_;  // outlives the pane; null for a read-only helper
    InspectorPaneOptions options_;
    InspectorPaneInputs inputs_;
    QString selectionKey_ = QStringLiteral("none");
    bool helperRunning_ = false;
    std::optional<QString> helperError_;
    core::NextTurn *inputsTurn_ = new core::NextTurn([this] { refreshInputs(); }, this);

    InspectorHeader *header_ = nullptr;
    QTabBar *tabBar_ = nullptr;
    QList<QAbstractButton *> tabButtonList_;
    QStackedWidget *bodies_ = nullptr;
    InspectorOverviewTab *overview_ = nullptr;
    InspectorListTab *files_ = nullptr;
    InspectorNetworkTab *network_ = nullptr;
    InspectorSecurityTab *security_ = nullptr;
    InspectorListTab *threads_ = nullptr;
};

}  // namespace quillmoor::appkit
