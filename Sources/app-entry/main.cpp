// Quillmoor Explorer: builds the object graph of the run mode, shows the main window and runs until it
// closes or a termination signal arrives; as its last window closes it leaves the session bus to the next start
// and opens no more alerts; then the poll threads are stopped (a poll under way is not waited for), the
// clipboard goes to the desktop's clipboard manager, the writes under way are finished, the windows and stores
// are torn down in order, the network tool with them (after a signal, the process ends without), and the
// process ends without destroying what is program-wide.
#include <QApplication>
#include <QDBusConnection>
#include <QDir>
#include <QIcon>
#include <QProcessEnvironment>

#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>

#include "Application/AllocatorTuning.h"
#include "Application/ApplicationGraph.h"
#include "Application/AutomationLaunch.h"
#include "Application/ClipboardHandOver.h"
#include "Application/GraphicalSession.h"
#include "Application/MainScene.h"
#include "Application/ProgramEnd.h"
#include "Application/QuitDeadline.h"
#include "Application/UnixSignalQuit.h"
#include "Localization/CoreTextLookup.h"
#include "Logging/AppLog.h"
#include "Logging/NativeLibraryLog.h"
#include "Logging/SystemLogMessageHandler.h"
#include "Coordinator/AppCoordinator.h"
#include "Environment/ApplicationStyle.h"
#include "MainWindow/MainWindow.h"
#include "Menu/AppMenuInstaller.h"
#include "Outline/ProcessOutlineHost.h"
#include "Platform/AlertPresenter.h"
#include "Shell/ApplicationQuit.h"
#include "Shell/ScreenshotStage.h"
#include "Support/FileJobs.h"
#include "RunModes/UITestRuntime.h"
#ifdef QLM_EXPLORER_TEST_BUILD
#include "Application/HeldPollTelemetry.h"
#include "Application/OutlineRowReport.h"
#include "Application/WindowReport.h"
#endif

using namespace quillmoor;

namespace {

// How long the orderly end may take after a termination signal. The orderly end takes a fraction of this on an
// idle machine; past it, only the kernel's release of the memory is left (up to 0.16 s at load 100 with a
// document of 90,000 rows open). Files are replaced whole, so a write cut short loses only itself.
constexpr std::chrono::milliseconds kOrderlyEndLimit{700};
// How long quitting waits for the writes still under way; a file that never answers holds it no longer.
constexpr std::chrono::seconds kWritesLimit{2};

// Shows the main window and runs until the program is asked to end; what the user asked to keep is written
// before it returns. Its windows and stores go as it returns.
int runSession(appkit::AutomationLaunch &automation, const appkit::QuitDeadline &quitDeadline) {
    appkit::UnixSignalQuit signalQuit(&quitDeadline);
    appkit::ApplicationGraphOptions options{.mode = appkit::currentRunMode()};
#ifdef QLM_EXPLORER_TEST_BUILD
    // Only the test variant lets a test hold its polls, to see what happens before the first rows.
    if (const QString hold = qEnvironmentVariable(appkit::HeldPollTelemetry::kEnvironmentVariable); !hold.isEmpty()) {
        options.telemetry = std::make_shared<appkit::HeldPollTelemetry>(
            appkit::ApplicationGraph::makeTelemetry(options.mode), hold);
    }
#endif
    appkit::ApplicationGraph graph(std::move(options));
    appkit::MainScene scene(graph, {.refreshHelperStatus = graph.helperStatusRefresh()});
    QObject::connect(&signalQuit, &appkit::UnixSignalQuit::quitRequested, qApp,
                     [&scene] { appkit::ApplicationQuit::quitForSignal(*scene.window()); });
#ifdef QLM_EXPLORER_TEST_BUILD
    // Only the test variant writes what tests watch from outside: the outline's rows and the windows.
    std::unique_ptr<appkit::OutlineRowReport> report;
    if (const QString path = qEnvironmentVariable(appkit::OutlineRowReport::kEnvironmentVariable); !path.isEmpty()) {
        report = std::make_unique<appkit::OutlineRowReport>(scene.treeArea().host->view(), path);
    }

    std::unique_ptr<appkit::WindowReport> windowReport;
    if (const QString path = qEnvironmentVariable(appkit::WindowReport::kEnvironmentVariable); !path.isEmpty()) {
        windowReport = std::make_unique<appkit::WindowReport>(path);
    }
#endif

    // The last window's close begins the end (Ctrl+Q, the window manager's close, a signal): the program
    // leaves the bus then, before the event loop turns again, so that no request still waiting for the first
    // rows is carried out, showing the window again, while the program ends. A start made from now on runs
    // as the instance instead of handing its request to this one, which would answer it while it ends or
    // not at all. Nor does any alert open from then on: work that finishes during the end would hold it with
    // a box nobody is left to answer.
    const auto beginEnd = [&automation] {
        automation.withdraw();
        appkit::MessageBoxAlertPresenter::setProgramEnding(true);
    };
    QObject::connect(qApp, &QGuiApplication::lastWindowClosed, &automation, beginEnd);

    scene.window()->placeOnScreen();
    scene.window()->show();
    automation.attach(graph.coordinator());
    appkit::installAppMenus(*scene.window(), graph.coordinator());
    const int status = QApplication::exec();
    beginEnd();  // for an end no window's close began
    // The end waits for no poll: the first one, over a loaded machine's many processes, may take seconds.
    graph.coordinator().polling().abandonPollsUnderWay();
    // What the user copied goes to the desktop's clipboard manager while everything is alive to answer its
    // requests; after a signal the end is immediate, as it always was. The writes go on meanwhile.
    if (!quitDeadline.wasArmed()) appkit::ClipboardHandOver::handOverAtEnd();
    // What the user asked to keep is written before the windows and stores go: an export or a setting
    // changed just before quitting.
    core::FileJobs::waitForWrites(kWritesLimit);
    // On a loaded machine, freeing the window and stores of a 90,000-row document alone outlasted the deadline.
    quitDeadline.endHereIfSignalled(status);
    return status;
}

}  // namespace

int main(int argc, char **argv) {
    appkit::tuneAllocatorForLongRuns();
    // The program's own log categories go to the system log, beside the application log's lines, and
    // into the application log, which the diagnostics report prints.
    core::SystemLogMessageHandler::install(core::SyslogSink::instance(), &core::AppLog::shared());
    core::routeNativeLibraryLog();
    // Without a display Qt would abort, blaming the installation; the user is told what is missing instead.
    QStringList arguments;
    for (int i = 1; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    if (const QString missing = appkit::GraphicalSession::missingDisplay(QProcessEnvironment::systemEnvironment(), arguments);
        !missing.isEmpty()) {
        std::fprintf(stderr, "%s\n", missing.toLocal8Bit().constData());
        return 1;
    }
    QApplication application(argc, argv);
    design::ApplicationStyle::install();
    QCoreApplication::setOrganizationName(QStringLiteral("Quillmoor"));
    QCoreApplication::setApplicationName(QStringLiteral("Quillmoor Explorer"));
    QGuiApplication::setDesktopFileName(QStringLiteral("org.quillmoor.explorer"));
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("org.quillmoor.explorer"),
                                                 QIcon(QStringLiteral(":/Quillmoor_QuillmoorDesign/qlm.brand.mark.svg"))));
    design::CoreTextLookup::install();
    // Screenshots are taken in the look asked for, whatever the desktop's own.
    if (const auto look = appkit::ScreenshotStage::forcedAppearance(core::UITestRuntime::currentProcess())) {
        QApplication::setPalette(appkit::ScreenshotStage::palette(*look));
    }

    // A second start hands its documents or launcher action to the running one and ends here.
    appkit::AutomationLaunch automation(QCoreApplication::arguments(), QDir::currentPath(),
                                        QDBusConnection::sessionBus());
    if (const std::optional<int> exitStatus = automation.claimOrForward()) return *exitStatus;

    // Never destroyed: once a signal arms it, it watches the whole end.
    static const appkit::QuitDeadline *const quitDeadline = new appkit::QuitDeadline(kOrderlyEndLimit);
    const int status = runSession(automation, *quitDeadline);
    appkit::ProgramEnd::endProcess(status);
}
