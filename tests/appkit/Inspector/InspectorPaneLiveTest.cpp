// The inspector pane over a live child of the test, queried through the production querier: its tabs'
// models name the child's file, its listener's port and its three threads; every tab is rendered light
// and dark to build/default/inspector-gallery/ for a person to look at, and no Qt warning may appear.
#include <QAbstractItemModelTester>
#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QSet>
#include <QFileInfo>
#include <QTabBar>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include "../../design/DesignTestSupport.h"
#include "Helper/HelperServing.h"
#include "Inspection/EngineInspectorQuerier.h"
#include "Inspection/InspectorStore.h"
#include "Inspector/InspectorLinesModel.h"
#include "Inspector/InspectorListTab.h"
#include "Inspector/InspectorNetworkTab.h"
#include "Inspector/InspectorPane.h"
#include "Inspector/InspectorRefreshLoop.h"
#include "InspectorLiveChild.h"
#include "Store/ProcessStore.h"

using namespace quillmoor;
using namespace quillmoor::appkit;
using namespace quillmoor::appkit::testing;
using namespace quillmoor::design::testing;

namespace {

struct NoHelper final : core::HelperServing {
    bool isInstalled() const override { return false; }
    bool isReachable() const override { return false; }
};

void save(QWidget &widget, const QString &name) {
    EXPECT_TRUE(saveRender(widget, renderFolder("inspector-gallery"), name)) << name.toStdString();
}

// Polls as the engine would report the child: a few samples of history and measured network figures.
void feedPolls(core::ProcessStore &store, const core::ProcessIdentity &id) {
    const QString exe = QFileInfo(QStringLiteral("/proc/%1/exe").arg(id.pid)).symLinkTarget();
    const double cpu[] = {2.5, 8, 14.2, 6, 31.7, 22.4, 9.3, 12.8};
    for (int i = 0; i < 8; ++i) {
        core::ProcessSummary summary = core::ProcessSummary::make({
            .identity = id,
            .ppid = static_cast<int32_t>(::getpid()),
            .uid = ::getuid(),
            .status = core::ProcessStatus::sleeping,
            .cpuPercent = cpu[i],
            .rssBytes = static_cast<uint64_t>(180 + 9 * i) * 1048576,
            .name = QFileInfo(exe).fileName(),
            .executablePath = exe,
            .network = core::ProcessNetworkSnapshot{1536.0 * (i + 1), 700.0 * i, 2048.0 * (i + 1), 900.0 * i,
                                                    uint64_t(42) << 20, uint64_t(3) << 20, false},
        });
        store.applySnapshot({static_cast<uint64_t>(i + 1), {summary}, {}, core::NetworkThroughputStatus::active});
    }
    store.select(id);
}

struct LivePane {
    LiveInspectorChild child;
    core::ProcessStore processes;
    core::InspectorStore store{std::make_shared<core::EngineInspectorQuerier>(std::make_shared<NoHelper>())};
    QWidget window;
    InspectorPane &pane = *new InspectorPane(store, processes, nullptr, {.networkThroughputPreference = true}, &window);

    LivePane() {
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        // A constrained top-level window makes the offscreen platform warn that it cannot pass size hints on.
        layout->setSizeConstraint(QLayout::SetNoConstraint);
        layout->addWidget(&pane);
        feedPolls(processes, child.identity());
        pane.refreshInputs();
        const std::optional<InspectorSelection> selection = inspectorSelection(processes);
        EXPECT_TRUE(selection && selection->isLive);
        if (selection) store.load(selection->summary, selection->context);
        // The queries run on workers; their answers arrive as queued calls.
        EXPECT_TRUE(QTest::qWaitFor([this] { return !store.isLoadingDetails(); }, 20000));
    }

    std::vector<QString> column(InspectorLinesModel &model, int column) {
        std::vector<QString> out;
        for (int row = 0; row < model.rowCount(); ++row) out.push_back(model.index(row, column).data().toString());
        return out;
    }
};

TEST(InspectorPaneLiveTest, TabsShowTheChildsFileListenerAndThreads) {
    LivePane live;
    InspectorLinesModel &files = live.pane.filesTab()->model();
    QAbstractItemModelTester filesTester(&files, QAbstractItemModelTester::FailureReportingMode::Warning);
    const std::vector<QString> paths = live.column(files, InspectorLinesModel::valueColumn);
    EXPECT_NE(std::find(paths.begin(), paths.end(), live.child.filePath()), paths.end());
    EXPECT_EQ(files.index(3, 0).data().toString(), QStringLiteral("3 \u00b7 file"));

    InspectorLinesModel &sockets = live.pane.networkTab()->socketModel();
    const QString port = QStringLiteral(":%1").arg(live.child.listenerPort());
    int listeners = 0, udp = 0;
    for (int row = 0; row < sockets.rowCount(); ++row) {
        const QString proto = sockets.index(row, 0).data().toString();
        const QString value = sockets.index(row, 1).data().toString();
        if (proto.startsWith(QLatin1String("tcp")) && value.startsWith(QStringLiteral("127.0.0.1") + port)) ++listeners;
        // The UDP socket is connected to the listener's port: its remote end names it.
        if (proto.startsWith(QLatin1String("udp")) && value.contains(QStringLiteral("\u2192 127.0.0.1") + port)) {
            ++udp;
            // A datagram socket has no connection state: none is shown, never the kernel's number.
            EXPECT_TRUE(value.endsWith(QStringLiteral(" (\u2014)"))) << value.toStdString();
        }
    }
    EXPECT_EQ(listeners, 1);
    EXPECT_EQ(udp, 1);

    InspectorLinesModel &threads = live.pane.threadsTab()->model();
    int threadRows = 0;
    for (int row = 0; row < threads.rowCount(); ++row) {
        if (threads.index(row, 0).data(InspectorLinesModel::keyRole).toString().startsWith(QLatin1String("tid:"))) {
            ++threadRows;
        }
    }
    EXPECT_EQ(threadRows, LiveInspectorChild::threadCount);
    // Every row reads as "label, value" to a screen reader.
    EXPECT_EQ(threads.index(0, 1).data(Qt::AccessibleTextRole).toString(),
              threads.index(0, 0).data().toString() + QStringLiteral(", ") + threads.index(0, 1).data().toString());
}

TEST(InspectorPaneLiveTest, EveryTabRendersLightAndDark) {
    WarningRecorder recorder;
    LivePane live;
    live.window.resize(420, 760);
    live.window.show();
    const char *names[] = {"overview", "files", "network", "security", "threads"};
    for (const Appearance &appearance : appearances()) {
        live.window.setPalette(appearance.palette);
        for (int tab = 0; tab < 5; ++tab) {
            live.store.setSelectedTab(core::allInspectorTabs[static_cast<std::size_t>(tab)]);
            EXPECT_EQ(live.pane.tabBar()->currentIndex(), tab);
            save(live.pane, QStringLiteral("inspector-%1-%2").arg(QLatin1String(names[tab]), QLatin1String(appearance.name)));
        }
        // Every section heading takes the colour of the palette now in force.
        QSet<QRgb> headingColours;
        for (QLabel *label : live.pane.findChildren<QLabel *>()) {
            if (label->property("qlmInspectorHeading").toBool()) {
                headingColours.insert(label->palette().color(QPalette::WindowText).rgba());
            }
        }
        EXPECT_EQ(headingColours.size(), 1) << appearance.name;
    }
    for (QWidget *widget : live.pane.findChildren<QWidget *>()) {
        if (widget->isVisibleTo(&live.pane) && widget->focusPolicy() != Qt::NoFocus &&
            widget->inherits("QAbstractButton")) {
            EXPECT_FALSE(widget->accessibleName().isEmpty()) << widget->metaObject()->className();
        }
    }
    EXPECT_TRUE(WarningRecorder::messages().isEmpty()) << WarningRecorder::messages().join('\n').toStdString();
}

}  // namespace
