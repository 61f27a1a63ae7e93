// The assembled main scene in this process: start-up and shutdown by run mode (the helper's status before
// polling, the timed test arrangements, nothing started after the window has gone), the welcome sheet, and
// the window over the real engine as a screen reader reads it and as a person sees it, light and dark.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QDialog>

#include <csignal>
#include <QTreeView>

#include "../../design/DesignTestSupport.h"
#include "Application/ApplicationGraph.h"
#include "Application/MainScene.h"
#include "Application/OutlineRowReport.h"
#include "Inspection/InspectorStore.h"
#include "Inspector/InspectorHeader.h"
#include "Inspector/InspectorPane.h"
#include "Menu/AppMenuInstaller.h"
#include "Settings/PreferencesWindow.h"
#include "SnapshotWindow/SnapshotWindow.h"
#include "SnapshotWindow/SnapshotWindowOpener.h"
#include "Coordinator/AppCoordinator.h"
#include "MainWindow/MainWindow.h"
#include "Outline/ProcessOutlineHost.h"
#include "Outline/Cells/ProcessTreeRoles.h"
#include "Outline/ProcessTreeContainerView.h"
#include "Persistence/InMemoryPreferencesStore.h"
#include "Persistence/OnboardingGate.h"
#include "RunModes/MarketingFixtures.h"
#include "RunModes/MockTelemetryProvider.h"
#include "RunModes/UITestFixtures.h"
#include "Shell/ApplicationQuit.h"
#include "Application/UnixSignalQuit.h"
#include "Platform/AlertPresenter.h"
#include "Welcome/WelcomeSheet.h"

namespace quillmoor::appkit {
namespace {

constexpr int kBoundedWaitMs = 10000;

std::shared_ptr<core::PreferencesStoring> onboardedPreferences() {
    core::AppPreferences preferences = core::AppPreferences::defaults();
    preferences.onboardingVersionSeen = core::OnboardingFlow::currentVersion;
    return std::make_shared<core::InMemoryPreferencesStore>(preferences);
}

ApplicationGraphOptions fixtureRun(RunMode mode, std::shared_ptr<core::PreferencesStoring> preferences = {}) {
    return {.mode = mode,
            .telemetry = std::make_shared<core::MockTelemetryProvider>(core::UITestFixtures::snapshots()),
            .preferences = preferences ? std::move(preferences) : onboardedPreferences()};
}

// A helper status refresh that answers only when the test says so.
struct HeldHelperRefresh {
    std::vector<std::function<void()>> waiting;
    std::function<void(std::function<void()>)> seam() {
        return [this](std::function<void()> done) { waiting.push_back(std::move(done)); };
    }
    void answer() {
        auto pending = std::move(waiting);
        for (auto &done : pending) done();
    }
};

TEST(MainSceneTest, NormalRunShowsTheLiveTreeOnlyAfterTheHelperStatusIsKnown) {
    ApplicationGraph graph(fixtureRun(RunMode::normal));
    HeldHelperRefresh helper;
    MainScene scene(graph, {.refreshHelperStatus = helper.seam()});
    AppCoordinator &coordinator = graph.coordinator();
    EXPECT_FALSE(coordinator.polling().isRequested());  // nothing before the window

    scene.window()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(scene.window()));
    EXPECT_TRUE(scene.hasPendingStartup());
    ASSERT_EQ(helper.waiting.size(), 1u);
    // Whatever polls the window's activation may bring, the tree stays loading until the helper is known.
    QCoreApplication::processEvents();
    EXPECT_FALSE(coordinator.processStore().isLiveTreeReady());

    helper.answer();
    EXPECT_TRUE(coordinator.polling().isRequested());
    EXPECT_FALSE(scene.hasPendingStartup());
    EXPECT_TRUE(QTest::qWaitFor([&] { return coordinator.processStore().isLiveTreeReady(); }, kBoundedWaitMs));

    scene.window()->close();
    EXPECT_FALSE(coordinator.polling().isRequested());
}

TEST(MainSceneTest, AHelperAnswerArrivingAfterTheWindowWentStartsNothing) {
    ApplicationGraph graph(fixtureRun(RunMode::normal));
    HeldHelperRefresh helper;
    MainScene scene(graph, {.refreshHelperStatus = helper.seam()});
    scene.window()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(scene.window()));
    scene.window()->close();
    EXPECT_FALSE(scene.hasPendingStartup());

    helper.answer();
    EXPECT_FALSE(graph.coordinator().polling().isRequested());
    EXPECT_FALSE(graph.coordinator().polling().isLoopRunning());

    // Shown again: a fresh wait, and this one does start polling.
    scene.window()->show();
    ASSERT_EQ(helper.waiting.size(), 1u);
    helper.answer();
    EXPECT_TRUE(graph.coordinator().polling().isRequested());
}

TEST(MainSceneTest, UITestRunPollsFromTheStartAndExpandsTheFixtureParentsAfterShowing) {
    ApplicationGraph graph(fixtureRun(RunMode::uiTest, std::make_shared<core::InMemoryPreferencesStore>()));
    AppCoordinator &coordinator = graph.coordinator();
    // Before any window: the interval is stored, freezing is off and the loop runs.
    EXPECT_TRUE(coordinator.polling().isRequested());
    EXPECT_EQ(coordinator.preferences().pollingIntervalMs, 250);
    EXPECT_FALSE(coordinator.processStore().freezeOnSelection());
    EXPECT_FALSE(coordinator.showWelcome());

    MainScene scene(graph);
    scene.window()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(scene.window()));
    EXPECT_TRUE(coordinator.polling().isRequested());
    EXPECT_FALSE(coordinator.processStore().expandedIdentities().contains({100, 100000}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !scene.hasPendingStartup(); }, kBoundedWaitMs));
    const core::IdentitySet &expanded = coordinator.processStore().expandedIdentities();
    EXPECT_TRUE(expanded.contains({1, 1000}));
    EXPECT_TRUE(expanded.contains({100, 100000}));
    // A later preference write must not turn freezing back on.
    coordinator.setPollingIntervalMs(500);
    EXPECT_FALSE(coordinator.processStore().freezeOnSelection());

    scene.window()->close();
    EXPECT_FALSE(coordinator.polling().isRequested());
}

TEST(MainSceneTest, ScreenshotRunShowsTheCannedDesktopAndKeepsPollingWhenHidden) {
    ApplicationGraph graph({.mode = RunMode::screenshot});
    AppCoordinator &coordinator = graph.coordinator();
    EXPECT_EQ(coordinator.preferences().pollingIntervalMs, 1000);
    MainScene scene(graph);
    scene.window()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(scene.window()));
    core::ProcessStore &store = coordinator.processStore();
    EXPECT_TRUE(store.isLiveTreeReady());
    for (int32_t pid : core::MarketingFixtures::expandedPIDs()) {
        EXPECT_TRUE(store.expandedIdentities().contains(core::MarketingFixtures::identity(pid))) << pid;
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return !scene.hasPendingStartup(); }, kBoundedWaitMs));
    EXPECT_EQ(store.selectedIdentity(), core::MarketingFixtures::identity(1236));
    EXPECT_EQ(scene.window()->size(), MainScene::kScreenshotWindowSize);
    // The featured process's details come from the screenshot catalogue, not from this machine.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const auto &overview = graph.inspectorStore().overview().data;
            return overview && overview->pid == 1236 && overview->commandLine.displayText() != QStringLiteral("\u2014");
        },
        kBoundedWaitMs));

    scene.window()->close();
    EXPECT_TRUE(coordinator.polling().isRequested());
}

TEST(MainSceneTest, TheWelcomeSheetFollowsTheCoordinator) {
    ApplicationGraph graph(fixtureRun(RunMode::normal, std::make_shared<core::InMemoryPreferencesStore>()));
    AppCoordinator &coordinator = graph.coordinator();
    ASSERT_TRUE(coordinator.showWelcome());  // a first run
    MainScene scene(graph);
    EXPECT_EQ(scene.welcomeSheet(), nullptr);  // not before the window is on screen

    scene.window()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(scene.window()));
    WelcomeSheet *sheet = scene.welcomeSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->isVisible());

    // Escape (a rejection) only takes the sheet down: the tour is not recorded as seen.
    sheet->reject();
    EXPECT_TRUE(QTest::qWaitFor([&] { return scene.welcomeSheet() == nullptr; }, kBoundedWaitMs));
    EXPECT_FALSE(coordinator.showWelcome());
    EXPECT_EQ(coordinator.preferences().onboardingVersionSeen, 0);

    coordinator.showWelcomeTour();
    ASSERT_NE(scene.welcomeSheet(), nullptr);
    coordinator.completeOnboarding();
    EXPECT_TRUE(QTest::qWaitFor([&] { return scene.welcomeSheet() == nullptr; }, kBoundedWaitMs));
    EXPECT_EQ(coordinator.preferences().onboardingVersionSeen, core::OnboardingFlow::currentVersion);
}

// Quitting while the tour of a first start is open leaves it for the next start. Quit comes from the menu's
// command, and from the quit keys in the windows of their own that keep the keyboard from the main window's
// menu: the tour itself and the settings window.
TEST(MainSceneTest, QuittingWhileTheTourIsOpenLeavesItForTheNextStartWhereverQuitCameFrom) {
    const auto pressQuitKeysIn = [](QWidget *window) {
        ASSERT_NE(window, nullptr);
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        QTest::keyClick(window, Qt::Key_Q, Qt::ControlModifier);
    };
    const struct {
        const char *how;
        std::function<void(MainScene &, AppCoordinator &)> quit;
    } cases[] = {
        {"the Quit command", [](MainScene &scene, AppCoordinator &) { ApplicationQuit::quit(*scene.window()); }},
        {"Ctrl+Q in the tour",
         [&](MainScene &scene, AppCoordinator &) { pressQuitKeysIn(scene.welcomeSheet()); }},
        {"Ctrl+Q in the settings window",
         [&](MainScene &scene, AppCoordinator &coordinator) {
             emit coordinator.settingsWindowRequested();
             pressQuitKeysIn(scene.preferencesWindow());
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.how);
        auto preferences = std::make_shared<core::InMemoryPreferencesStore>();
        ApplicationGraph graph(fixtureRun(RunMode::normal, preferences));
        AppCoordinator &coordinator = graph.coordinator();
        MainScene scene(graph);
        scene.window()->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(scene.window()));
        ASSERT_NE(scene.welcomeSheet(), nullptr);

        c.quit(scene, coordinator);
        const auto noneShown = [] {
            const QWidgetList windows = QApplication::topLevelWidgets();
            return std::none_of(windows.begin(), windows.end(), [](const QWidget *w) { return w->isVisible(); });
        };
        EXPECT_TRUE(QTest::qWaitFor(noneShown, kBoundedWaitMs));
        EXPECT_TRUE(QTest::qWaitFor([&] { return scene.welcomeSheet() == nullptr; }, kBoundedWaitMs));
        EXPECT_EQ(coordinator.preferences().onboardingVersionSeen, 0);
        EXPECT_EQ(preferences->load().onboardingVersionSeen, 0);
    }
}

// A termination signal ends the program through whatever is open and leaves what Quit leaves: the alert of a
// refused document opened at launch (which runs before the main loop has started), an alert or a menu inside
// the main loop, each over the welcome sheet, beside another window.
TEST(MainSceneTest, ATerminationSignalEndsTheProgramThroughAnyOpenAlertMenuOrSheet) {
    enum class Open { alertBeforeTheMainLoop, alertInTheMainLoop, menuInTheMainLoop };
    for (const Open open : {Open::alertBeforeTheMainLoop, Open::alertInTheMainLoop, Open::menuInTheMainLoop}) {
        const int which = static_cast<int>(open);
        auto preferences = std::make_shared<core::InMemoryPreferencesStore>();  // not onboarded: the tour shows
        ApplicationGraph graph(fixtureRun(RunMode::normal, preferences));
        AppCoordinator &coordinator = graph.coordinator();
        MainScene scene(graph);
        UnixSignalQuit signalQuit;
        ASSERT_TRUE(signalQuit.isInstalled());
        QObject::connect(&signalQuit, &UnixSignalQuit::quitRequested, &scene,
                         [&scene] { ApplicationQuit::quitForSignal(*scene.window()); });
        // What is still open right after the signal was handled; anything found is taken down here, so that a
        // failing run ends instead of waiting for a person.
        QStringList leftOpen;
        bool handled = false;
        QObject::connect(&signalQuit, &UnixSignalQuit::quitRequested, &scene, [&] {
            handled = true;
            if (QWidget *menu = QApplication::activePopupWidget()) {
                leftOpen << QStringLiteral("menu");
                menu->close();
            }
            if (QWidget *modal = QApplication::activeModalWidget()) {
                leftOpen << QString::fromLatin1(modal->metaObject()->className());
                if (auto *dialog = qobject_cast<QDialog *>(modal)) dialog->reject();
            }
            for (QWidget *window : QApplication::topLevelWidgets()) {
                if (window->isVisible()) leftOpen << QString::fromLatin1(window->metaObject()->className());
            }
        });
        QWidget otherWindow;
        otherWindow.show();
        scene.window()->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(scene.window()));
        ASSERT_NE(scene.welcomeSheet(), nullptr);
        ASSERT_TRUE(coordinator.polling().isRequested());

        // The signal comes once the alert's or the menu's own loop runs.
        MessageBoxAlertPresenter alerts(scene.window());
        const AlertRequest alert{.style = AlertRequest::Style::warning,
                                 .messageText = QStringLiteral("The document could not be opened."),
                                 .buttons = {QStringLiteral("Open Anyway"), QStringLiteral("Cancel")}};
        int answer = -1;
        bool mainLoopEnded = false;
        if (open == Open::alertBeforeTheMainLoop) {
            QTimer::singleShot(0, [] { ::raise(SIGTERM); });
            answer = alerts.present(alert);
            ASSERT_TRUE(handled) << which;
            ASSERT_TRUE(leftOpen.isEmpty()) << which << ": " << leftOpen.join(u',').toStdString();
            mainLoopEnded = QApplication::exec() == 0;  // ends at once
        } else {
            QTimer::singleShot(0, [&] {
                QTimer::singleShot(0, [] { ::raise(SIGTERM); });
                if (open == Open::alertInTheMainLoop) {
                    answer = alerts.present(alert);
                } else {
                    QMenu menu;
                    menu.addAction(QStringLiteral("Sample"));
                    menu.exec(scene.window()->geometry().center());
                }
            });
            mainLoopEnded = QApplication::exec() == 0;
            ASSERT_TRUE(handled) << which;
            EXPECT_TRUE(leftOpen.isEmpty()) << which << ": " << leftOpen.join(u',').toStdString();
        }
        EXPECT_TRUE(mainLoopEnded) << which;
        if (open != Open::menuInTheMainLoop) {
            EXPECT_EQ(answer, 1) << which;  // the cancelling button
        }
        // As after Quit: polling stopped, and the tour is left for the next start.
        EXPECT_FALSE(coordinator.polling().isRequested()) << which;
        EXPECT_EQ(coordinator.preferences().onboardingVersionSeen, 0) << which;
        EXPECT_EQ(preferences->load().onboardingVersionSeen, 0) << which;
    }
    // Nothing the signal left behind outlives the windows it ended: the next loop runs until it is ended itself.
    QMetaObject::invokeMethod(QCoreApplication::instance(), [] { QCoreApplication::exit(7); }, Qt::QueuedConnection);
    EXPECT_EQ(QApplication::exec(), 7);
}

TEST(MainSceneTest, TheWelcomeSheetStaysCentredOverTheMainWindow) {
    ApplicationGraph graph(fixtureRun(RunMode::normal, std::make_shared<core::InMemoryPreferencesStore>()));
    MainScene scene(graph);
    // Where the sheet centred over it lies on the test screen (800 × 600).
    scene.window()->setGeometry(-40, 30, 880, 540);
    scene.window()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(scene.window()));
    WelcomeSheet *sheet = scene.welcomeSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->frameGeometry().center(), scene.window()->frameGeometry().center());

    // The window manager places the main window after the sheet came up.
    scene.window()->move(-80, 20);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return sheet->frameGeometry().center() == scene.window()->frameGeometry().center(); }, kBoundedWaitMs));
}

// A machine with the helper installed: root's processes show their figures even when the tests run as
// root, where an absent helper would mark every row restricted.
struct InstalledHelper final : core::HelperServing {
    bool isInstalled() const override { return true; }
    bool isReachable() const override { return false; }
};

// The window over this machine's engine, with the helper's status known at once.
struct LiveScene {
    ApplicationGraph graph{{.mode = RunMode::normal,
                            .helper = std::make_shared<InstalledHelper>(),
                            .preferences = onboardedPreferences()}};
    MainScene scene{graph};
    QTreeView *outline() const { return scene.treeArea().host->view(); }

    bool showUntilRows() {
        scene.window()->show();
        if (!QTest::qWaitForWindowExposed(scene.window())) return false;
        // Rows on screen: the live tree is ready (two polls and the helper known) and the outline has them.
        return QTest::qWaitFor(
            [&] { return graph.coordinator().processStore().isLiveTreeReady() && outline()->model()->rowCount() > 0; },
            kBoundedWaitMs);
    }
};

// The name a process has on this machine as far as /proc tells: comm, or the executable's file name.
bool nameFitsProcess(int pid, const QString &name) {
    QFile commFile(QStringLiteral("/proc/%1/comm").arg(pid));
    if (!commFile.open(QIODevice::ReadOnly)) return true;  // ended meanwhile: nothing to compare
    const QString comm = QString::fromUtf8(commFile.readAll()).trimmed();
    QString exe = QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget();
    exe.remove(QStringLiteral(" (deleted)"));
    return name == comm || name.left(comm.size()) == comm || name == QFileInfo(exe).fileName();
}

TEST(MainSceneTest, AScreenReaderReadsTheHeaderAndTheLiveRows) {
    LiveScene live;
    ASSERT_TRUE(live.showUntilRows());
    QTreeView *outline = live.outline();
    QAccessibleInterface *tree = QAccessible::queryAccessibleInterface(outline);
    ASSERT_NE(tree, nullptr);
    ASSERT_NE(tree->tableInterface(), nullptr);

    QStringList headers;
    int nameColumn = -1;
    int pidColumn = -1;
    for (int i = 0; i < tree->childCount(); ++i) {
        QAccessibleInterface *child = tree->child(i);
        if (child && child->role() == QAccessible::ColumnHeader) headers << child->text(QAccessible::Name);
    }
    nameColumn = static_cast<int>(headers.indexOf(QStringLiteral("Name")));
    pidColumn = static_cast<int>(headers.indexOf(QStringLiteral("PID")));
    ASSERT_GE(nameColumn, 0) << headers.join(u',').toStdString();
    ASSERT_GE(pidColumn, 0) << headers.join(u',').toStdString();

    QAccessibleTableInterface *table = tree->tableInterface();
    // The view lays its rows out on a later turn than the model gets them.
    ASSERT_TRUE(QTest::qWaitFor([&] { return table->rowCount() > 0; }, kBoundedWaitMs));
    // A process's name can arrive a poll after the process itself.
    QAbstractItemModel *model = outline->model();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (int row = 0; row < model->rowCount(); ++row) {
                if (model->index(row, 0).data().toString().isEmpty()) return false;
            }
            return true;
        },
        kBoundedWaitMs));
    int checked = 0;
    for (int row = 0; row < table->rowCount(); ++row) {
        QAccessibleInterface *nameCell = table->cellAt(row, nameColumn);
        QAccessibleInterface *pidCell = table->cellAt(row, pidColumn);
        ASSERT_TRUE(nameCell && pidCell) << row;
        bool numeric = false;
        const int pid = pidCell->text(QAccessible::Name).toInt(&numeric);
        ASSERT_TRUE(numeric && pid > 0) << pidCell->text(QAccessible::Name).toStdString();
        // The row is read as "name, PID n, state, figures…": the same pid, and the process's own name first.
        const QString spoken = nameCell->text(QAccessible::Name);
        const QString pidPart = QStringLiteral(", PID %1").arg(pid);
        ASSERT_TRUE(spoken.contains(pidPart)) << spoken.toStdString();
        const QString name = spoken.left(spoken.indexOf(pidPart));
        EXPECT_FALSE(name.isEmpty()) << pid;
        EXPECT_TRUE(nameFitsProcess(pid, name)) << pid << " " << name.toStdString();
        ++checked;
    }
    EXPECT_GT(checked, 0);
}

TEST(MainSceneTest, SelectingTheOwnProcessLoadsItsOverviewIntoTheRealInspector) {
    LiveScene live;
    ASSERT_TRUE(live.showUntilRows());
    AppCoordinator &coordinator = live.graph.coordinator();
    const auto &processes = coordinator.processStore().processesByIdentity();
    const auto found = std::find_if(processes.begin(), processes.end(),
                                    [](const auto &entry) { return entry.first.pid == QCoreApplication::applicationPid(); });
    ASSERT_NE(found, processes.end());
    // A copy: a poll during the waits below replaces the store's rows.
    const std::pair<core::ProcessIdentity, core::ProcessSummary> ownRow = *found;
    const auto *own = &ownRow;

    coordinator.selectProcess(own->first);  // as the outline does for a clicked row
    InspectorPane *pane = live.scene.inspectorPane();
    ASSERT_NE(pane, nullptr);
    EXPECT_TRUE(pane->isVisible());
    EXPECT_EQ(pane->tabBar()->count(), 5);
    // The engine's answer follows the row's own overview: the command line of this very test program.
    const core::InspectorStore &inspector = live.graph.inspectorStore();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const auto &overview = inspector.overview().data;
            return overview && overview->pid == own->first.pid &&
                   overview->commandLine.displayText().contains(QStringLiteral("appkit_tests"));
        },
        kBoundedWaitMs));
    EXPECT_EQ(pane->header()->nameText(), own->second.name);
    // Once shown, the detail tabs are refreshed while polling runs.
    EXPECT_TRUE(coordinator.inspectorRefreshLoop().isRunning());
    ASSERT_TRUE(coordinator.inspectorRefreshLoop().refreshState());
    EXPECT_EQ(coordinator.inspectorRefreshLoop().refreshState()->summary.identity, own->first);
}

TEST(MainSceneTest, TheInspectorTakesTheNetworkPreferenceFromTheCoordinatorNotThroughTheWindow) {
    ApplicationGraph graph(fixtureRun(RunMode::normal));
    MainScene scene(graph, {.refreshHelperStatus = [](auto) {}});
    AppCoordinator &coordinator = graph.coordinator();
    InspectorPane *pane = scene.inspectorPane();
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(pane->inputs().networkThroughputEnabled, coordinator.networkThroughputEnabled());
    // Hidden or shown, the pane follows each change of the preference.
    for (const bool inspectorVisible : {true, false}) {
        coordinator.setInspectorVisible(inspectorVisible);
        for (const bool enabled : {true, false}) {
            coordinator.setNetworkThroughputEnabled(enabled);
            QCoreApplication::processEvents();
            EXPECT_EQ(pane->inputs().networkThroughputEnabled, enabled) << inspectorVisible;
        }
    }
}

TEST(MainSceneTest, MenusAreInstalledOnceAndTheSettingsWindowIsReused) {
    LiveScene live;
    QMenuBar *bar = live.scene.window()->menuBar();
    const auto menuNames = [bar] {
        QStringList names;
        for (QAction *action : bar->actions()) {
            if (action->menu()) names << action->menu()->objectName();
        }
        return names;
    };
    const QStringList installed = menuNames();
    ASSERT_FALSE(installed.isEmpty());
    EXPECT_EQ(QSet<QString>(installed.begin(), installed.end()).size(), installed.size());
    AppMenuInstaller &again = installAppMenus(*live.scene.window(), live.graph.coordinator());
    EXPECT_EQ(&again, &installAppMenus(*live.scene.window(), live.graph.coordinator()));
    EXPECT_EQ(menuNames(), installed);
    EXPECT_NE(again.action(AppMenuAction::toggleInspector), nullptr);

    EXPECT_EQ(live.scene.preferencesWindow(), nullptr);  // built only when asked for
    emit live.graph.coordinator().settingsWindowRequested();
    PreferencesWindow *first = live.scene.preferencesWindow();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isVisible());
    first->close();
    emit live.graph.coordinator().settingsWindowRequested();
    EXPECT_EQ(live.scene.preferencesWindow(), first);
    EXPECT_TRUE(first->isVisible());

    // A write made elsewhere (the menu, the window's own toggles) shows in the open window at once.
    auto *gutter = first->findChild<QCheckBox *>(QStringLiteral("qlm.settings.activityGutter"));
    ASSERT_NE(gutter, nullptr);
    core::AppPreferences changed = live.graph.coordinator().preferences();
    changed.activityGutter = !gutter->isChecked();
    live.graph.coordinator().setPreferences(changed);
    EXPECT_EQ(gutter->isChecked(), changed.activityGutter);
}

// An outside request (Activate, a document, an intent) reaches the coordinator as the action target: the
// window is shown when it was closed, leaves the minimised state, and otherwise stays as the user left it.
TEST(MainSceneTest, OutsideRequestsBringTheMainWindowBackAsTheUserLeftIt) {
    const struct {
        const char *what;
        std::function<void(QWidget &)> leave;
        Qt::WindowStates expected;
    } cases[] = {
        {"closed", [](QWidget &w) { w.close(); }, Qt::WindowNoState},
        {"minimised", [](QWidget &w) { w.showMinimized(); }, Qt::WindowNoState},
        {"minimised from maximised",
         [](QWidget &w) {
             w.showMaximized();
             w.showMinimized();
         },
         Qt::WindowMaximized},
        {"maximised", [](QWidget &w) { w.showMaximized(); }, Qt::WindowMaximized},
    };
    for (const auto &k : cases) {
        ApplicationGraph graph(fixtureRun(RunMode::uiTest));
        MainScene scene(graph);
        MainWindow &window = *scene.window();
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window)) << k.what;
        k.leave(window);
        ExternalActionTarget &target = graph.coordinator();
        target.activateApplication();
        target.orderFrontMainWindow();
        EXPECT_TRUE(window.isVisible()) << k.what;
        EXPECT_EQ(window.windowState() & ~Qt::WindowActive, k.expected) << k.what;
    }
}

TEST(MainSceneTest, ASavedSnapshotOpensInItsOwnWindowWithTheReadOnlyInspector) {
    ApplicationGraph graph(fixtureRun(RunMode::uiTest));
    MainScene scene(graph);
    ASSERT_NE(scene.snapshotWindows(), nullptr);
    const core::SavedTreeSnapshot saved{QUuid::createUuid(), QStringLiteral("before lunch"),
                                        QDateTime::currentDateTimeUtc(),
                                        core::UITestFixtures::snapshots().front().processes};
    graph.coordinator().openSavedSnapshotWindow(saved);
    EXPECT_TRUE(scene.snapshotWindows()->openWindows().empty());  // not before the main window shows

    scene.window()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(scene.window()));
    ASSERT_EQ(scene.snapshotWindows()->openWindows().size(), 1u);
    EXPECT_TRUE(graph.coordinator().snapshotLibrary().pendingSnapshotWindowRequests().empty());
    SnapshotWindow *window = scene.snapshotWindows()->openWindows().front();
    EXPECT_NE(qobject_cast<InspectorPane *>(window->inspectorPane()), nullptr);

    graph.coordinator().openSavedSnapshotWindow(saved);  // its window is open: that one comes forward
    EXPECT_EQ(scene.snapshotWindows()->openWindows(), std::vector<SnapshotWindow *>{window});
    core::SavedTreeSnapshot other = saved;
    other.id = QUuid::createUuid();
    graph.coordinator().openSavedSnapshotWindow(other);  // while on screen: at once
    EXPECT_EQ(scene.snapshotWindows()->openWindows().size(), 2u);
    scene.window()->close();
}

TEST(MainSceneTest, RendersTheLiveWindowInLightAndDark) {
    using namespace design::testing;
    const QDir folder = design::testing::renderFolder("app-gallery");
    for (const Appearance &appearance : appearances()) {
        WarningRecorder warnings;
        LiveScene live;
        live.scene.window()->setPalette(appearance.palette);
        ASSERT_TRUE(live.showUntilRows());
        // The first top-level process opened, and its first child selected, as a user would look around.
        QTreeView *outline = live.outline();
        const QModelIndex root = outline->model()->index(0, 0);
        outline->expand(root);
        ASSERT_TRUE(QTest::qWaitFor([&] { return outline->model()->rowCount(root) > 0; }, kBoundedWaitMs));
        const QModelIndex child = outline->model()->index(0, 0, root);
        outline->setCurrentIndex(child);  // as a click does
        const int32_t pid = child.data(PidRole).toInt();
        // The inspector shows it once the engine's overview has come.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                const auto &overview = live.graph.inspectorStore().overview().data;
                return overview && overview->pid == pid && !live.graph.inspectorStore().isLoadingDetails();
            },
            kBoundedWaitMs));
        QTest::qWait(300);  // one more turn for the deferred refreshes and a poll's figures
        EXPECT_EQ(live.scene.treeArea().container->presentation().page,
                  ProcessTreeContainerPresentation::Page::liveTree);
        const QImage image = live.scene.window()->grab().toImage();
        ASSERT_TRUE(image.save(folder.filePath(QStringLiteral("live-main-window-%1.png")
                                                   .arg(QLatin1String(appearance.name)))));
        QStringList unexpected;
        for (const QString &message : WarningRecorder::messages()) {
            if (!message.contains(QStringLiteral("does not support propagateSizeHints")) &&
                !message.contains(QStringLiteral("does not support raise"))) {
                unexpected << message;
            }
        }
        EXPECT_TRUE(unexpected.isEmpty()) << unexpected.join(u'\n').toStdString();
        live.scene.window()->close();
    }
}

TEST(OutlineRowReportTest, WritesTheVisibleRowsWithTheirDepthOnlyWhenTheyChange) {
    ApplicationGraph graph(fixtureRun(RunMode::uiTest, std::make_shared<core::InMemoryPreferencesStore>()));
    MainScene scene(graph);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("rows.txt"));
    OutlineRowReport report(scene.treeArea().host->view(), path);
    scene.window()->show();
    auto read = [&] {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return read().contains(QStringLiteral("2\t101\tqlm-child-beta\n")); },
                                kBoundedWaitMs))
        << read().toStdString();
    EXPECT_TRUE(read().startsWith(QStringLiteral("0\t1\tsystemd\n")));
    EXPECT_EQ(read(), OutlineRowReport::render(*scene.treeArea().host->view()));
}

}  // namespace
}  // namespace quillmoor::appkit
