/*
 * Builds the main window with its process tree, inspector pane and menus, and connects it to the
 * coordinator's signals. Work starts when the window reports that it appeared, by run mode: a
 * normal run polls once the helper's status is known, a UI test polls at once and expands two
 * rows, a screenshot run arranges fixtures. The counter showing_ moves on at both appearing and
 * disappearing; delayed steps remember its value and do nothing if it has changed. The snapshot,
 * preferences and welcome windows also belong to the scene and quit through the main window.
 */
#include "Application/MainScene.h"


#include "Application/ApplicationGraph.h"
#include "Coordinator/AppCoordinator.h"
#include "Inspector/InspectorHelperActions.h"
#include "Inspector/InspectorPane.h"
#include "MainWindow/MainWindow.h"
#include "Menu/AppMenuInstaller.h"
#include "Menu/CoordinatorProcessMenu.h"
#include "Settings/PreferencesWindow.h"
#include "Settings/SettingsDialogs.h"
#include "SnapshotWindow/SnapshotWindowOpener.h"
#include "Outline/ProcessOutlineHost.h"
#include "Shell/ApplicationQuit.h"
#include "Shell/ScreenshotStage.h"
#include "Store/ProcessStore.h"
#include "Support/NextTurn.h"
#include "Welcome/WelcomeSheet.h"

namespace quillmoor::appkit {
namespace {

// The UI-test tree's root and its first parent: start times are pid × 1000 ms.
const core::ProcessIdentity kUITestRoot{1, 1000};
const core::ProcessIdentity kUITestFirstParent{100, 100000};

}  // namespace

MainScene::MainScene(ApplicationGraph &graph, MainSceneOptions options, QObject *parent)
    : QObject(parent), graph_(graph), options_(std::move(options)) {
    AppCoordinator &coordinator = graph_.coordinator();
    // Made before the window, which is handed a bare pointer to it; the scene keeps the ownership.
    menuModel_ = std::make_unique<CoordinatorProcessMenu>(coordinator);
    if (!options_.openSnapshotWindow) {
        // Each window reads the preferences of the moment it opens; all of them close with the scene.
        // Their quit key quits as the main window's menu does.
        snapshotWindows_ = std::make_unique<SnapshotWindowOpener>(SnapshotWindowParts{.quitApplication = [this] {
            // The opener exists before window_ does, so the window is looked up when the key is
            // pressed, not when the callback is made.
            if (window_) ApplicationQuit::quit(*window_);
        }});
        // The bare pointer is good only while snapshotWindows_ lives. When the options bring their
        // own function, no opener is made and the scene closes no snapshot windows itself.
        options_.openSnapshotWindow = [opener = snapshotWindows_.get(), &coordinator](const SnapshotWindowRequest &request) {
            opener->open(request, coordinator.preferences());
        };
    }
    treeArea_ = ProcessTreeContainer::create(coordinator.processStore(), coordinator, *graph_.helper(), 26);
    // makeInspectorPane runs while the arguments are being built, when window_ is still null, so
    // it must not use the window.
    window_ = std::make_unique<MainWindow>(coordinator,
                                           MainWindowParts{.treeContainer = treeArea_.container,
                                                           .inspectorPane = makeInspectorPane(),
                                                           .processMenu = menuModel_.get()});
    ProcessOutlineHost *host = treeArea_.host;
    // The signal connected next reports only later changes, so the height in force now has to be
    // set by hand.
    host->setRowHeight(window_->treeRowHeight());
    connect(window_.get(), &MainWindow::treeRowHeightChanged, host, &ProcessOutlineHost::setRowHeight);
    installAppMenus(*window_, coordinator);
    connect(&coordinator, &AppCoordinator::settingsWindowRequested, this, &MainScene::showPreferencesWindow);
    connect(&coordinator, &AppCoordinator::applicationActivationRequested, window_.get(), &MainWindow::showIfHidden);
    connect(&coordinator, &AppCoordinator::mainWindowFrontRequested, window_.get(), &MainWindow::bringForward);
    connect(window_.get(), &MainWindow::appeared, this, &MainScene::appeared);
    connect(window_.get(), &MainWindow::disappeared, this, &MainScene::disappeared);
    connect(&coordinator, &AppCoordinator::showWelcomeChanged, this, &MainScene::syncWelcomeSheet);
    connect(&coordinator, &AppCoordinator::pendingSnapshotWindowRequestsChanged, this,
            &MainScene::openPendingSnapshotWindows);
}

// Creates the pane without a parent, for the main window to place, and keeps a pointer to it. The
// helper actions are made first because the pane is given a bare pointer to them.
InspectorPane *MainScene::makeInspectorPane() {
    AppCoordinator &coordinator = graph_.coordinator();
    helperActions_ = InspectorHelperActions::over(graph_.helperRegistration());
    inspectorPane_ = new InspectorPane(coordinator.inspectorStore(), coordinator.processStore(), helperActions_.get(),
                                       {.showsDetailTabs = true,
                                        .uiTestMode = graph_.mode() == RunMode::uiTest,
                                        .networkThroughputPreference = coordinator.networkThroughputEnabled()});
    // Another process in the pane: load it, unless the coordinator's own selection change already did.
    connect(inspectorPane_, &InspectorPane::selectionKeyChanged, this, [this](const QString &key) {
        AppCoordinator &c = graph_.coordinator();
        const auto &loaded = c.inspectorRefreshLoop().refreshState();
        // Equal keys mean that the refresh loop already holds this process, and a reload would
        // only repeat the work. With nothing loaded yet there is no key to compare, and the reload
        // goes ahead.
        if (loaded && InspectorPane::selectionKey(loaded->summary) == key) return;
        c.reloadInspectorSelection();
    });
    connect(inspectorPane_, &InspectorPane::paneVisibilityChanged, &coordinator,
            &AppCoordinator::setInspectorPaneOnScreen);
    // The pane reads the process store itself; only the network preference is the coordinator's.
    connect(&coordinator, &ProcessTreeSession::columnsChanged, inspectorPane_,
            [pane = inspectorPane_, &coordinator] {
                // The preference is read afresh at each columnsChanged, whatever the change was;
                // the value given at construction is only the starting one.
                pane->setNetworkThroughputPreference(coordinator.networkThroughputEnabled());
            });
    return inspectorPane_;
}

// The window is built at the first request and then kept, so later requests only show it again and
// bring it forward. Its connections and quit keys are therefore set up just once. The dialogs come
// first because the window is constructed with a reference to them.
void MainScene::showPreferencesWindow() {
    if (!preferencesWindow_) {
        settingsDialogs_ = std::make_unique<StandardSettingsDialogs>();
        AppCoordinator &coordinator = graph_.coordinator();
        preferencesWindow_ =
            std::make_unique<PreferencesWindow>(coordinator, graph_.helperRegistration(), *settingsDialogs_);
        connect(&coordinator, &AppCoordinator::preferencesChanged, preferencesWindow_.get(),
                &PreferencesWindow::preferencesAnnounced);
        ApplicationQuit::addQuitKeys(*preferencesWindow_, [this] { ApplicationQuit::quit(*window_); });
    }
    preferencesWindow_->show();
    preferencesWindow_->raise();
    preferencesWindow_->activateWindow();
}

// The order matters: the quit keys of the snapshot, preferences and welcome windows call into
// window_, so these go before it. The welcome sheet is also a child of window_; deleting it here
// removes it from its parent, which then does not delete it again.
MainScene::~MainScene() {
    snapshotWindows_.reset();
    preferencesWindow_.reset();
    if (welcomeSheet_) delete welcomeSheet_.data();
    window_.reset();
}

void MainScene::appeared() {
    // Set before the two calls below, since both openPendingSnapshotWindows and syncWelcomeSheet
    // do nothing for a window that is off screen.
    onScreen_ = true;
    ++showing_;
    window_->raise();
    window_->activateWindow();
    openPendingSnapshotWindows();
    syncWelcomeSheet();
    switch (graph_.mode()) {
    case RunMode::screenshot:
        arrangeScreenshot();
        break;
    case RunMode::uiTest:
        startUITestRun();
        break;
    case RunMode::normal:
        startNormalRun();
        break;
    }
}

void MainScene::disappeared() {
    // Cleared before syncWelcomeSheet, which then closes the sheet, while the sheet's finished
    // handler sees the flag and leaves the welcome request standing for the next showing.
    onScreen_ = false;
    // Whatever this showing still meant to start must not start now that the window is gone.
    ++showing_;
    pendingStartup_ = 0;
    syncWelcomeSheet();
    if (RunModeSettings::of(graph_.mode()).stopsPollingWhenHidden) graph_.coordinator().polling().stop();
}

// Polling is held back until the helper's status is known. Without a function to refresh that
// status there is nothing to wait for, and polling starts at once.
void MainScene::startNormalRun() {
    if (!options_.refreshHelperStatus) {
        helperStatusKnown(showing_);
        return;
    }
    ++pendingStartup_;
    options_.refreshHelperStatus([self = QPointer<MainScene>(this), showing = showing_] {
        if (MainScene *scene = self.data()) {
            --scene->pendingStartup_;
            scene->helperStatusKnown(showing);
        }
    });
}

void MainScene::helperStatusKnown(uint64_t showing) {
    // An answer may arrive after its showing has ended. If it was asked for at showing 1, hiding
    // the window makes the counter 2 and reopening it 3, so the late answer is ignored and the new
    // showing's own request starts the polling.
    if (showing != showing_) return;
    PollingController &polling = graph_.coordinator().polling();
    polling.markStartupHelperResolved();
    polling.start();
}

// Does not ask for the helper's status but marks it resolved straight away, before polling starts,
// in the same order as helperStatusKnown.
void MainScene::startUITestRun() {
    AppCoordinator &coordinator = graph_.coordinator();
    coordinator.polling().markStartupHelperResolved();
    coordinator.polling().start();
    later(kUITestExpansionDelayMs, [this] {
        core::ProcessStore &store = graph_.coordinator().processStore();
        for (const core::ProcessIdentity &identity : {kUITestRoot, kUITestFirstParent}) {
            // The set is read again for each identity and added to, so the second call keeps the
            // first row, and rows that were already open, expanded.
            core::IdentitySet expanded = store.expandedIdentities();
            expanded.insert(identity);
            store.setExpandedIdentities(expanded);
        }
    });
}

// The fixtures go in at once and the rest waits for the delay. The inspector is reloaded after
// settle, so that it loads from the store as settle left it.
void MainScene::arrangeScreenshot() {
    ScreenshotStage::applyFixtures(graph_.coordinator().processStore());
    later(kScreenshotArrangementDelayMs, [this] {
        ScreenshotStage::settle(graph_.coordinator().processStore());
        graph_.coordinator().reloadInspectorSelection();
        window_->resize(kScreenshotWindowSize);
    });
}

// Runs step after the delay, but only if the window has neither disappeared nor appeared anew by
// then. pendingStartup_ counts the steps still to come.
void MainScene::later(int delayMs, std::function<void()> step) {
    ++pendingStartup_;
    core::NextTurn::post(
        this,
        [this, showing = showing_, step = std::move(step)] {
            // Checked before the count is lowered: disappeared has already set it to 0, and a step
            // of an ended showing must not take from the count of the current one.
            if (showing_ != showing) return;
            --pendingStartup_;
            step();
        },
        std::chrono::milliseconds(delayMs));
}

// Brings the sheet into line with the coordinator's request and the window's presence. It can be
// called at any time; when the sheet is already as wanted, nothing happens.
void MainScene::syncWelcomeSheet() {
    const bool wanted = onScreen_ && graph_.coordinator().showWelcome();
    if (wanted && !welcomeSheet_) {
        welcomeSheet_ = new WelcomeSheet(graph_.coordinator(), false, QLocale(), window_.get());
        // The sheet deletes itself once closed, which also clears the guarded pointer, so a later
        // request builds a new one.
        welcomeSheet_->setAttribute(Qt::WA_DeleteOnClose);
        welcomeSheet_->setWindowModality(Qt::WindowModal);
        // Only Skip and Get Started complete the tour. Escape or the window manager's close button only take
        // the sheet down; when the main window goes (a close, quitting) the request stays as it was.
        connect(welcomeSheet_, &QDialog::finished, this, [this] {
            if (onScreen_) graph_.coordinator().dismissWelcome();
        });
        // The sheet holds the keyboard while it is up, so the main window's menu never sees its keys.
        ApplicationQuit::addQuitKeys(*welcomeSheet_, [this] { ApplicationQuit::quit(*window_); });
        // Unlike exec, open returns at once, so the rest of appeared, which starts the run, is not
        // held up by the sheet.
        welcomeSheet_->open();
    } else if (!wanted && welcomeSheet_) {
        welcomeSheet_->close();
    }
}

void MainScene::openPendingSnapshotWindows() {
    // Must come before the requests are consumed: those made while the window is off screen stay
    // with the snapshot library until appeared calls this again.
    if (!options_.openSnapshotWindow || !onScreen_) return;
    for (const SnapshotWindowRequest &request : graph_.coordinator().snapshotLibrary().consumePendingSnapshotWindowRequests()) {
        options_.openSnapshotWindow(request);
    }
}

}  // namespace quillmoor::appkit
