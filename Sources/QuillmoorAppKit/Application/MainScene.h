// The application's main window with what happens when it comes on screen and goes away: the data flow
// starts by run mode (after the helper's status in a normal run, at once in UI tests, from the canned
// desktop in screenshots) and polling stops when the window goes, together with any start-up step that
// has not run yet. Also shows the welcome sheet while the coordinator asks for it, installs the menus,
// shows the one settings window and brings the main window forward when the coordinator asks for them.
#pragma once

#include <QObject>
#include <QPointer>
#include <QSize>

#include <functional>
#include <memory>

#include "Outline/ProcessTreeContainer.h"
#include "Coordinator/SnapshotWindowRequest.h"
#include "Welcome/WelcomeSheet.h"

namespace quillmoor::appkit {

class ApplicationGraph;
class CoordinatorProcessMenu;
class InspectorHelperActions;
class InspectorPane;
class MainWindow;
class PreferencesWindow;
class SnapshotWindowOpener;
class StandardSettingsDialogs;

struct MainSceneOptions {
    // Refreshes the helper's status and calls `done` on the GUI thread when it is known; empty: known at once.
    std::function<void(std::function<void()> done)> refreshHelperStatus;
    // Opens one read-only window per queued request; empty: the scene's own snapshot window opener.
    std::function<void(const SnapshotWindowRequest &)> openSnapshotWindow;
};

class MainScene final : public QObject {
    Q_OBJECT
public:
    static constexpr int kUITestExpansionDelayMs = 400;
    static constexpr int kScreenshotArrangementDelayMs = 500;
    static constexpr QSize kScreenshotWindowSize{1200, 860};

    explicit MainScene(ApplicationGraph &graph, MainSceneOptions options = {}, QObject *parent = nullptr);
    // Closes and deletes the window before the graph it shows can go.
    ~MainScene() override;

    MainWindow *window() const { return window_.get(); }
    const ProcessTreeContainer &treeArea() const { return treeArea_; }
    InspectorPane *inspectorPane() const { return inspectorPane_; }
    WelcomeSheet *welcomeSheet() const { return welcomeSheet_; }
    // Built the first time it is asked for, then shown again each time.
    void showPreferencesWindow();
    PreferencesWindow *preferencesWindow() const { return preferencesWindow_.get(); }
    // Null when the options brought their own way of opening snapshot windows.
    SnapshotWindowOpener *snapshotWindows() const { return snapshotWindows_.get(); }
    // Whether a start-up step (the helper status wait or a timed arrangement) is still to run.
    bool hasPendingStartup() const { return pendingStartup_ > 0; }

private:
    void appeared();
    void disappeared();
    void startNormalRun();
    // The helper status that `showing` waited for is known: polling starts if that showing still lasts.
    void helperStatusKnown(uint64_t showing);
    void startUITestRun();
    void arrangeScreenshot();
    // Runs `step` after `delayMs` unless the window has gone by then.
    void later(int delayMs, std::function<void()> step);
    void syncWelcomeSheet();
    void openPendingSnapshotWindows();
    InspectorPane *makeInspectorPane();

    ApplicationGraph &graph_;
    MainSceneOptions options_;
    std::unique_ptr<CoordinatorProcessMenu> menuModel_;
    std::unique_ptr<StandardSettingsDialogs> settingsDialogs_;
    std::unique_ptr<PreferencesWindow> preferencesWindow_;
    std::unique_ptr<SnapshotWindowOpener> snapshotWindows_;
    std::unique_ptr<InspectorHelperActions> helperActions_;  // the inspector pane's; outlives the window
    ProcessTreeContainer treeArea_;
    InspectorPane *inspectorPane_ = nullptr;  // owned by the window
    std::unique_ptr<MainWindow> window_;
    QPointer<WelcomeSheet> welcomeSheet_;
    bool onScreen_ = false;
    uint64_t showing_ = 0;  // which showing a start-up step belongs to
    int pendingStartup_ = 0;
};

}  // namespace quillmoor::appkit
