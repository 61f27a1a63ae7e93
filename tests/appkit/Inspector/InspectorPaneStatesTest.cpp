// The pane's empty states through a whole pane: a failure with its message, and the helper's install
// button, off while its task runs and with the task's error shown after.
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include "../../core/support/PollFixtures.h"
#include "../../core/support/ProcessFixtures.h"
#include "../../design/DesignTestSupport.h"
#include "Inspector/InspectorHelperActions.h"
#include "Inspector/InspectorListTab.h"
#include "Inspector/InspectorNetworkTab.h"
#include "Inspector/InspectorOverviewTab.h"
#include "Inspector/InspectorPane.h"
#include "Inspector/InspectorSecurityTab.h"
#include "Inspector/InspectorStateHost.h"
#include "InspectorPaneWindow.h"
#include "InspectorTestSupport.h"
#include "Store/ProcessStore.h"
#include "Views/EmptyStateView.h"

using namespace quillmoor;
using namespace quillmoor::appkit;
using namespace quillmoor::appkit::testing;
using namespace quillmoor::design::testing;

namespace {

// Drives a whole inspector pane from prepared querier results and checks what a user would see or
// hear in it. A test sets the results first, builds the stores and the pane on top, fills or
// resets the store and calls settle() before it reads a widget. Where the querier only answers
// that a process ended, polls applied to the process store supply the figures. The fake helper
// keeps the completion callback instead of running it, so the test decides when the install task
// finishes and with what error. The warning recorder comes first and is read last, so warnings
// from construction, layout and rendering also fail a test.
struct FakeHelperActions final : InspectorHelperActions {
    core::HelperReachability reachability() const override { return {false, false}; }
    void install(Done done) override { pending = std::move(done); ++installs; }
    void reinstall(Done done) override { pending = std::move(done); }
    Done pending;
    int installs = 0;
};

TEST(InspectorPaneStatesTest, FailuresAndTheInstallTask) {
    WarningRecorder recorder;
    auto querier = countingQuerier();
    // Two tabs get different failures before the load: files an error with a message to show,
    // network the state that offers the install button.
    querier->files = {core::CapabilityState::error(5, QStringLiteral("Input/output error")), std::nullopt};
    querier->network = {core::CapabilityState::helperRequired(QStringLiteral("other user")), std::nullopt};
    core::InspectorStore store(querier, inlineExecutor());
    core::ProcessStore processes;
    // Declared before the window, so it is destroyed after the pane that was handed its address.
    FakeHelperActions helper;
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    // Without this the layout would impose the pane's minimum size on the window, and the resize
    // to 420 wide might not hold.
    layout->setSizeConstraint(QLayout::SetNoConstraint);
    auto *pane = new InspectorPane(store, processes, &helper, {}, &window);
    layout->addWidget(pane);
    store.load(summaryOf(77), {});
    settle();

    const auto &files = pane->filesTab()->host()->emptyState();
    ASSERT_TRUE(files.has_value());
    EXPECT_EQ(files->symbol, QStringLiteral("exclamationmark.triangle"));
    EXPECT_EQ(files->body, QStringLiteral("Input/output error"));

    // Looks the button up on every use, so no pointer is kept across a change of state that might
    // rebuild the view.
    auto button = [&] { return pane->networkTab()->host()->emptyView()->actionButton(); };
    ASSERT_NE(button(), nullptr);
    EXPECT_TRUE(button()->isEnabled());
    button()->click();
    EXPECT_EQ(helper.installs, 1);
    // The callback still waits in pending, so the task counts as running. QPushButton::click()
    // does nothing on a disabled button, which is why the count below stays at 1.
    EXPECT_FALSE(button()->isEnabled());
    button()->click();  // a second click while the task runs starts nothing
    EXPECT_EQ(helper.installs, 1);
    // Ends the task with an error: the message takes over the body text, and the button comes back
    // on so the user can try again.
    helper.pending(QStringLiteral("Authorization was refused."));
    settle();
    EXPECT_TRUE(button()->isEnabled());
    EXPECT_EQ(pane->networkTab()->host()->emptyState()->body, QStringLiteral("Authorization was refused."));

    window.resize(420, 520);
    window.show();
    for (const Appearance &appearance : appearances()) {
        window.setPalette(appearance.palette);
        for (auto [tab, name] : {std::pair{core::InspectorTab::files, "error"}, std::pair{core::InspectorTab::network, "helper"}}) {
            store.setSelectedTab(tab);
            // Delivers what the palette and tab changes posted, so the grab shows the new state
            // and not the previous one.
            QCoreApplication::sendPostedEvents();
            const QDir dir = design::testing::renderFolder("inspector-gallery");
            EXPECT_TRUE(window.grab().save(dir.filePath(QStringLiteral("inspector-%1-%2.png").arg(QLatin1String(name), QLatin1String(appearance.name)))));
        }
    }
    EXPECT_TRUE(WarningRecorder::messages().isEmpty()) << WarningRecorder::messages().join('\n').toStdString();
}

// A process without sockets: the line that says so sits right under the socket heading, not in the middle of
// the pane, in a tall pane as in a short one.
TEST(InspectorPaneStatesTest, NoOpenSocketsSitsUnderItsHeading) {
    WarningRecorder recorder;
    auto querier = countingQuerier();
    // An available state with an empty list is a successful answer of "no sockets"; nullopt would
    // mean that there is no list at all.
    querier->network = {core::CapabilityState::available(), std::vector<core::NetworkEndpointRow>{}};
    core::InspectorStore store(querier, inlineExecutor());
    core::ProcessStore processes;
    InspectorPaneWindow shown(store, processes);
    QWidget &window = shown.window;
    InspectorPane *pane = shown.pane;
    store.load(summaryOf(77), {});
    settle();
    store.setSelectedTab(core::InspectorTab::network);
    window.show();
    for (const int height : {520, 900}) {
        window.resize(420, height);
        // Lets the posted layout requests and the resize take effect before any geometry is read.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        InspectorNetworkTab *tab = pane->networkTab();
        QLabel *line = tab->noSocketsLine();
        ASSERT_TRUE(line->isVisible()) << height;
        // Both edges are mapped into the tab's coordinates, since the heading and the line need
        // not share a parent.
        const int headingBottom = tab->socketsHeading()->mapTo(tab, QPoint(0, tab->socketsHeading()->height())).y();
        const int lineTop = line->mapTo(tab, QPoint(0, 0)).y();
        EXPECT_GE(lineTop, headingBottom) << height;
        // With the heading ending at y = 60, the line may start anywhere from 60 to 84. A line
        // centred in the 900 pixel pane would land far below that.
        EXPECT_LE(lineTop - headingBottom, 24) << height;
        // A label stretched over the free space would pass the check on its top edge while drawing
        // its text in the middle, so its height is bounded too.
        EXPECT_LE(line->height(), line->sizeHint().height()) << height;
    }
    EXPECT_TRUE(shown.saveRenders(QStringLiteral("inspector-network-nosockets")));
    EXPECT_TRUE(WarningRecorder::messages().isEmpty()) << WarningRecorder::messages().join('\n').toStdString();
}

// A selected process that ended: the header says "terminated" and the body says the same, with the last
// figures the store still has, never "no process". Without figures the tabs say that it ended.
TEST(InspectorPaneStatesTest, AnEndedProcessSaysSoAndKeepsItsLastFigures) {
    WarningRecorder recorder;
    auto querier = countingQuerier();
    // Terminated with no value: any figure the overview shows has to come from the process store.
    querier->overview = core::CapabilityResult<core::InspectorOverview>{core::CapabilityState::terminated(), std::nullopt};
    querier->files = {core::CapabilityState::terminated(), std::nullopt};
    querier->threads = {core::CapabilityState::terminated(), std::nullopt};
    core::InspectorStore store(querier, inlineExecutor());
    core::ProcessStore processes;
    // The only poll gives the process 12.5% CPU and 64 << 20 bytes (64 MiB), the last figures the
    // pane can fall back on.
    processes.applySnapshot(core::testing::poll(1, {core::testing::row(1, 0, "init"),
                                                     core::testing::row(77, 1, "worker", 12.5, 64u << 20)}));
    processes.select(core::testing::id(77));
    InspectorPaneWindow shown(store, processes);
    QWidget &window = shown.window;
    InspectorPane *pane = shown.pane;
    // The summary is taken from the process store, so it carries the polled name and figures into
    // the inspector.
    store.load(processes.inspectorSummary(core::testing::id(77)), {});
    settle();
    pane->refreshInputs();

    auto *overview = pane->findChild<InspectorOverviewTab *>();
    ASSERT_NE(overview, nullptr);
    auto *host = overview->findChild<InspectorStateHost *>();
    ASSERT_NE(host, nullptr);
    EXPECT_TRUE(host->showsContent());
    auto *note = overview->findChild<QLabel *>(QStringLiteral("qlm.inspector.overview.ended"));
    ASSERT_NE(note, nullptr);
    // The window has not been shown yet, so isVisible() would be false in any case; isHidden()
    // tells whether the note itself was hidden.
    EXPECT_FALSE(note->isHidden());
    // Rows are checked through their accessible names, which join label and value as in "CPU,
    // 12.5%", so the test does not depend on how a row is built.
    QStringList spoken;
    for (const QWidget *row : overview->findChildren<QWidget *>()) {
        if (!row->accessibleName().isEmpty()) spoken << row->accessibleName();
    }
    EXPECT_TRUE(spoken.contains(QStringLiteral("Process, worker"))) << spoken.join(" | ").toStdString();
    EXPECT_TRUE(spoken.contains(QStringLiteral("CPU, 12.5%"))) << spoken.join(" | ").toStdString();
    // The detail tabs have nothing left to show and say why.
    ASSERT_TRUE(pane->filesTab()->host()->emptyState().has_value());
    EXPECT_EQ(pane->filesTab()->host()->emptyState()->title, QStringLiteral("This process has ended"));
    EXPECT_EQ(pane->threadsTab()->host()->emptyState()->title, QStringLiteral("This process has ended"));

    window.resize(420, 620);
    window.show();
    EXPECT_TRUE(shown.saveRenders(QStringLiteral("inspector-ended")));

    // Without a summary or a record there are no figures: the overview says that the process ended.
    processes.select(std::nullopt);
    // The selection is dropped first, so the pane lets go of process 77's figures. Process 78 was
    // never in a poll, and the querier still answers terminated, so the same host must now switch
    // from content to its empty state.
    pane->refreshInputs();
    store.load(core::testing::row(78, 1, "gone"), {});
    settle();
    ASSERT_TRUE(host->emptyState().has_value());
    EXPECT_FALSE(host->showsContent());
    EXPECT_EQ(host->emptyState()->title, QStringLiteral("This process has ended"));
    EXPECT_TRUE(WarningRecorder::messages().isEmpty()) << WarningRecorder::messages().join('\n').toStdString();
}

// The empty state is one block in the middle of the body: its symbol right above its title, not at the top of
// a tall pane while its title sits in the middle.
TEST(InspectorPaneStatesTest, AnEmptyStateKeepsItsSymbolAboveItsTitleInTheMiddle) {
    WarningRecorder recorder;
    auto querier = countingQuerier();
    core::InspectorStore store(querier, inlineExecutor());
    core::ProcessStore processes;
    InspectorPaneWindow shown(store, processes);
    QWidget &window = shown.window;
    InspectorPane *pane = shown.pane;
    // Nothing is loaded, so the overview has no process to describe and must show its empty state.
    store.reset();
    settle();
    window.show();
    for (const int height : {500, 900}) {
        window.resize(420, height);
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        auto *overview = pane->findChild<InspectorOverviewTab *>();
        ASSERT_NE(overview, nullptr);
        auto *host = overview->findChild<InspectorStateHost *>();
        ASSERT_NE(host, nullptr);
        ASSERT_FALSE(host->showsContent());
        design::EmptyStateView *view = host->emptyView();
        ASSERT_NE(view, nullptr);
        ASSERT_TRUE(view->isVisible());
        const QLabel *symbol = nullptr;
        const QLabel *title = nullptr;
        for (const QLabel *label : view->findChildren<QLabel *>()) {
            // The labels are told apart by what they show: the symbol has a pixmap, the title has
            // the view's title as its text.
            if (!label->pixmap().isNull()) symbol = label;
            if (label->text() == view->title()) title = label;
        }
        ASSERT_TRUE(symbol && title) << height;
        const int symbolBottom = symbol->mapTo(host, QPoint(0, symbol->height())).y();
        const int titleTop = title->mapTo(host, QPoint(0, 0)).y();
        EXPECT_GE(titleTop, symbolBottom) << height;
        EXPECT_LE(titleTop - symbolBottom, 24) << height;
        // Centred in the body, give or take a line.
        const int blockMiddle = (symbol->mapTo(host, QPoint(0, 0)).y() + title->mapTo(host, QPoint(0, title->height())).y()) / 2;
        EXPECT_LE(std::abs(blockMiddle - host->height() / 2), 24) << height;
        EXPECT_TRUE(shown.saveRenders(QStringLiteral("inspector-empty-%1").arg(height)));
    }
    EXPECT_TRUE(WarningRecorder::messages().isEmpty()) << WarningRecorder::messages().join('\n').toStdString();
}

// A selected process that ended after a poll caught it as a zombie: the pane still shows it as it last lived,
// with its executable, memory, subtree figures and charts.
TEST(InspectorPaneStatesTest, AnEndedProcessShowsItsLastLivingFigures) {
    WarningRecorder recorder;
    auto querier = countingQuerier();
    querier->overview = core::CapabilityResult<core::InspectorOverview>{core::CapabilityState::terminated(), std::nullopt};
    core::InspectorStore store(querier, inlineExecutor());
    core::ProcessStore processes;
    // The polls after the selection must still reach the store, or the histories checked below
    // would not grow.
    processes.setFreezeOnSelection(false);
    using core::testing::row;
    // Memory stays at 12 MiB while CPU varies, so the expected memory is the same whichever living
    // poll is kept.
    const auto worker = [](double cpu) {
        core::ProcessSummary r = row(77, 1, "worker", cpu, 12u << 20);
        r.executablePath = QStringLiteral("/usr/bin/worker");
        return r;
    };
    const core::ProcessSummary child = row(78, 77, "worker-child", 1, 4u << 20);
    processes.applySnapshot(core::testing::poll(1, {row(1, 0, "init"), worker(10), child}));
    processes.select(core::testing::id(77));
    // CPU goes 20, 30, 40. With the first poll that makes four samples of the living process.
    for (uint64_t version = 2; version <= 4; ++version) {
        processes.applySnapshot(core::testing::poll(version, {row(1, 0, "init"), worker(10.0 * version), child}));
    }
    // The zombie row has no path set and zero CPU and memory. If it replaced the last living row,
    // the path and memory checks below would fail. The child ends in the same poll, so the subtree
    // figure must also come from before it.
    core::ProcessSummary zombie = row(77, 1, "worker", 0, 0);
    zombie.status = core::ProcessStatus::zombie;
    processes.applySnapshot(core::testing::poll(5, {row(1, 0, "init"), zombie}, {core::testing::terminated(78)}));
    // Now the process is gone from the rows and reported as terminated, so the summary loaded
    // below can only come from what the store kept.
    processes.applySnapshot(core::testing::poll(6, {row(1, 0, "init")}, {core::testing::terminated(77)}));

    InspectorPaneWindow shown(store, processes);
    QWidget &window = shown.window;
    InspectorPane *pane = shown.pane;
    store.load(processes.inspectorSummary(core::testing::id(77)), {});
    settle();
    pane->refreshInputs();

    const InspectorPaneInputs &in = pane->inputs();
    ASSERT_TRUE(in.selectedSummary);
    EXPECT_EQ(in.selectedSummary->executablePath, QStringLiteral("/usr/bin/worker"));
    EXPECT_EQ(in.selectedSummary->rssBytes, 12u << 20);
    // The worker's 12 MiB plus its child's 4 MiB, as they stood in the fourth poll.
    EXPECT_EQ(in.treeRSSBytes, 16u << 20);
    // Polls 1 to 4 only: the zombie's zeros in poll 5 must not end up in the charts.
    EXPECT_EQ(in.cpuHistory.size(), 4u);
    EXPECT_EQ(in.rssHistory.size(), 4u);
    QStringList spoken;
    for (const QWidget *widget : pane->findChildren<QWidget *>()) {
        if (!widget->accessibleName().isEmpty()) spoken << widget->accessibleName();
    }
    EXPECT_TRUE(spoken.contains(QStringLiteral("Executable, /usr/bin/worker"))) << spoken.join(" | ").toStdString();

    window.resize(420, 760);
    window.show();
    EXPECT_TRUE(shown.saveRenders(QStringLiteral("inspector-ended-last-figures")));
    EXPECT_TRUE(WarningRecorder::messages().isEmpty()) << WarningRecorder::messages().join('\n').toStdString();
}

}  // namespace
