// Quillmoor Explorer: builds the object graph of the run mode, shows the main window and runs until it
// closes or a termination signal arrives; then everything is torn down in order, the poll threads and the
// network tool with it.
#include <QApplication>
#include <QIcon>

#include <memory>

#include "Application/ApplicationGraph.h"
#include "Application/MainScene.h"
#include "Application/OutlineRowReport.h"
#include "Application/UnixSignalQuit.h"
#include "Localization/CoreTextLookup.h"
#include "MainWindow/MainWindow.h"
#include "Outline/ProcessOutlineHost.h"

using namespace quillmoor;

int main(int argc, char **argv) {
    QApplication application(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Quillmoor"));
    QCoreApplication::setApplicationName(QStringLiteral("Quillmoor Explorer"));
    QGuiApplication::setDesktopFileName(QStringLiteral("org.quillmoor.explorer"));
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("org.quillmoor.explorer"),
                                                 QIcon(QStringLiteral(":/Quillmoor_QuillmoorDesign/qlm.brand.mark.svg"))));
    design::CoreTextLookup::install();

    appkit::UnixSignalQuit signalQuit;
    appkit::ApplicationGraph graph(appkit::ApplicationGraphOptions{.mode = appkit::currentRunMode()});
    appkit::MainScene scene(graph, {.refreshHelperStatus = graph.helperStatusRefresh()});
    QObject::connect(&signalQuit, &appkit::UnixSignalQuit::quitRequested, &application, [&scene] {
        scene.window()->close();
        QCoreApplication::quit();
    });

    std::unique_ptr<appkit::OutlineRowReport> report;
    if (const QString path = qEnvironmentVariable(appkit::OutlineRowReport::kEnvironmentVariable); !path.isEmpty()) {
        report = std::make_unique<appkit::OutlineRowReport>(scene.treeArea().host->view(), path);
    }

    scene.window()->show();
    return QApplication::exec();
}
