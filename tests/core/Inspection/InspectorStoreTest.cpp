/*
 * Drives an InspectorStore through selections, refresh ticks and resets, and checks what it
 * publishes, when, and for which process. The fake querier stamps its answers with the pid it was
 * asked about, so an answer that lands under the wrong selection shows up in the compared text.
 * The manual executor holds the fetches back, and their answers reach the store only when Qt
 * events are processed, so a test can slip a new selection before the fetch or between fetch and
 * delivery. The last test swaps the manual executor for the store's default one and waits in a
 * real event loop.
 */
#include "Inspection/InspectorStore.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <deque>
#include <mutex>
#include <new>
#include <string>
#include <vector>

namespace quillmoor::core {
namespace {

using Kind = CapabilityState::Kind;

// Jobs wait here until the test lets them run: every fetch is latched.
struct ManualExecutor {
    std::deque<std::function<void()>> jobs;
    // Counts jobs handed over and is not lowered when they run, so superseded work still shows in
    // a case's total.
    int started = 0;
    // The returned function holds a pointer to this object, so the object must stay in place for
    // as long as the store may hand over jobs. The tests declare it before the store, which
    // destroys the store first.
    InspectorStore::Executor executor() {
        return [this](std::function<void()> job) {
            ++started;
            jobs.push_back(std::move(job));
        };
    }
    void runAll() {
        while (!jobs.empty()) {
            // The job is taken off the queue before it runs and dies at the end of the pass, so
            // whatever it captured is released then. The use count check on the querier further
            // down depends on that.
            auto job = std::move(jobs.front());
            jobs.pop_front();
            job();
        }
    }
};

// Answers name the pid they were asked about; a pid of 66 times out at the helper. Every question is
// noted by pid.
class TaggingQuerier final : public InspectorQuerying {
public:
    std::vector<int32_t> asked() const {
        // Returns a copy made under the lock, because with the default executor the fetches may
        // note pids on other threads while a test reads.
        std::lock_guard lock(mutex_);
        return asked_;
    }
    CapabilityResult<InspectorOverview> fetchOverview(const ProcessSummary &s, const InspectorQueryContext &c) override {
        note(s);
        InspectorOverview o = InspectorOverview::from(s, c.childCount);
        // Only a fetched overview carries this text. Until it arrives the command line is a dash,
        // which lets a test tell the overview built from the row from the fetched one.
        o.commandLine = InspectorFieldAccess::value(QStringLiteral("cmd %1").arg(s.identity.pid));
        return {CapabilityState::available(), o};
    }
    CapabilityResult<std::vector<FileDescriptorRow>> fetchFiles(const ProcessSummary &s) override {
        note(s);
        // Only the files fetch fails for pid 66. The other four still answer, so a load of 66 is
        // expected to end with the files in error and the overview at "cmd 66".
        if (s.identity.pid == 66) return {CapabilityState::error(0, QStringLiteral("helper timed out")), std::nullopt};
        return {CapabilityState::available(),
                std::vector<FileDescriptorRow>{{0, QStringLiteral("file"), QStringLiteral("/files/%1").arg(s.identity.pid)}}};
    }
    CapabilityResult<std::vector<NetworkEndpointRow>> fetchNetwork(const ProcessSummary &s) override {
        note(s);
        // An empty list with an available state: the fetch succeeded and there was nothing to
        // list, which differs from having no data.
        return {CapabilityState::available(), std::vector<NetworkEndpointRow>{}};
    }
    CapabilityResult<SecurityDetail> fetchSecurity(const ProcessSummary &s) override {
        note(s);
        SecurityDetail d;
        // Differs from what the row says, so a test can see the moment the security answer
        // replaces the overview's architecture.
        d.architecture = QStringLiteral("arm64");
        return {CapabilityState::available(), d};
    }
    CapabilityResult<ThreadInspection> fetchThreads(const ProcessSummary &s) override {
        note(s);
        return {CapabilityState::available(), ThreadInspection{QString::number(s.identity.pid), {}}};
    }

private:
    void note(const ProcessSummary &s) {
        std::lock_guard lock(mutex_);
        asked_.push_back(s.identity.pid);
    }
    mutable std::mutex mutex_;
    std::vector<int32_t> asked_;
};

// The start time follows from the pid (pid 10 starts at 1010), so two calls with one pid describe
// the same process and different pids never share an identity.
ProcessSummary row(int32_t pid) {
    return ProcessSummary::make({.identity = {pid, 1000u + static_cast<uint64_t>(pid)}, .uid = 1000,
                                 .status = ProcessStatus::running, .name = QStringLiteral("p"),
                                 .executablePath = QStringLiteral("/bin/p")});
}

// What the files tab showed at each change: "/files/PID", or the state's name.
std::string shown(const CapabilityResult<std::vector<FileDescriptorRow>> &files) {
    // Data is looked at before the state, so a list with a row is named by its path. An available
    // but empty list would come out as "other", which no case expects.
    if (files.data && !files.data->empty()) return files.data->front().path.toStdString();
    switch (files.state.kind()) {
    case Kind::notFound: return "notFound";
    case Kind::terminated: return "terminated";
    case Kind::error: return "error";
    default: return "other";
    }
}

// Running jobs and delivering answers are separate steps: after runJobs the answers are posted but
// the store has not seen them. A and B are pids 10 and 20. The stale load names the same process
// as loadA and differs only in its presentation state.
enum class Op { loadA, loadAWithMoreChildren, loadB, loadStaleA, loadNone, reset, refreshA, refreshB, timeoutLoad, runJobs, deliver };

struct Case {
    const char *name;
    std::vector<Op> ops;
    std::vector<std::string> filesShown;  // every files value published, in order
    std::string overviewCommand;          // command line of the final overview, or its state
    bool loading;
    // A load starts five jobs and a refresh four, since a refresh leaves the overview out. Load,
    // refresh, load therefore gives 5 + 4 + 5 = 14. Jobs that were superseded before running are
    // counted too.
    int jobsStarted;
};

// The context stays the same for the ordinary operations, so repeating loadA is a true repeat.
// loadAWithMoreChildren changes the child count from 1 to 2 and nothing else, which is enough to
// make the store load again.
void apply(Op op, InspectorStore &store, ManualExecutor &exec) {
    const InspectorQueryContext live{1, RowPresentationState::live};
    switch (op) {
    case Op::loadA: store.load(row(10), live); break;
    case Op::loadAWithMoreChildren: store.load(row(10), {2, RowPresentationState::live}); break;
    case Op::loadB: store.load(row(20), live); break;
    case Op::loadStaleA: store.load(row(10), {1, RowPresentationState::staleDead}); break;
    case Op::loadNone: store.load(std::nullopt, live); break;
    case Op::reset: store.reset(); break;
    case Op::refreshA: store.refreshDetailTabs(row(10), live); break;
    case Op::refreshB: store.refreshDetailTabs(row(20), live); break;
    case Op::timeoutLoad: store.load(row(66), live); break;
    case Op::runJobs: exec.runAll(); break;
    case Op::deliver: QCoreApplication::processEvents(); break;
    }
}

std::string overviewCommand(const InspectorStore &store) {
    const auto &o = store.overview();
    // Without data, any state but terminated is reported as "notFound", so this helper does not
    // tell an error from an empty overview.
    if (!o.data) return o.state.kind() == Kind::terminated ? "terminated" : "notFound";
    return o.data->commandLine.displayText().toStdString();
}

TEST(InspectorStore, OrdersOfLoadsRefreshesAndResets) {
    // The placeholder for a command line not fetched yet. A case that ends on it has an overview
    // made from the row alone.
    const std::string dash = "\u2014";
    using O = Op;
    // Selecting a process publishes an empty files value at once, hence the leading "notFound".
    // Take loadA, runJobs, loadB, deliver: loadA publishes "notFound" and runJobs posts the
    // answers for 10, then loadB publishes "notFound" again and makes those answers outdated, so
    // deliver adds nothing. The jobs for 20 never ran, so the store is still loading and the
    // overview shows the dash. Ten jobs were started, five for each load.
    const Case cases[] = {
        {"a load publishes all answers together", {O::loadA, O::runJobs, O::deliver},
         {"notFound", "/files/10"}, "cmd 10", false, 5},
        {"a second selection before the first answers", {O::loadA, O::loadB, O::runJobs, O::deliver},
         {"notFound", "notFound", "/files/20"}, "cmd 20", false, 10},
        {"answers already posted for the old selection are dropped", {O::loadA, O::runJobs, O::loadB, O::deliver},
         {"notFound", "notFound"}, dash, true, 10},
        {"the new selection clears the old one's details at once", {O::loadA, O::runJobs, O::deliver, O::loadB},
         {"notFound", "/files/10", "notFound"}, dash, true, 10},
        {"reset cancels the running load", {O::loadA, O::reset, O::runJobs, O::deliver},
         {"notFound", "notFound"}, "notFound", false, 5},
        {"load without a row cancels and clears", {O::loadA, O::runJobs, O::deliver, O::loadNone},
         {"notFound", "/files/10", "notFound"}, "notFound", false, 5},
        {"a tick during the load of the same process is skipped", {O::loadA, O::refreshA, O::runJobs, O::deliver},
         {"notFound", "/files/10"}, "cmd 10", false, 5},
        {"a tick after the load fetches the four tabs again",
         {O::loadA, O::runJobs, O::deliver, O::refreshA, O::runJobs, O::deliver},
         {"notFound", "/files/10", "/files/10"}, "cmd 10", false, 9},
        {"a second tick while a refresh is out is skipped",
         {O::loadA, O::runJobs, O::deliver, O::refreshA, O::refreshA, O::runJobs, O::deliver},
         {"notFound", "/files/10", "/files/10"}, "cmd 10", false, 9},
        {"a tick for another process never shows the old one's details under it",
         {O::loadA, O::runJobs, O::deliver, O::refreshB, O::runJobs, O::deliver},
         {"notFound", "/files/10", "notFound", "/files/20"}, "cmd 10", false, 9},
        {"a stale row is terminated without fetching", {O::loadA, O::loadStaleA, O::runJobs, O::deliver},
         {"notFound", "terminated"}, "terminated", false, 5},
        {"a helper time-out is published as an error", {O::timeoutLoad, O::runJobs, O::deliver},
         {"notFound", "error"}, "cmd 66", false, 5},
        {"a time-out of an old selection never reaches the new one",
         {O::timeoutLoad, O::loadA, O::runJobs, O::deliver}, {"notFound", "notFound", "/files/10"}, "cmd 10", false, 10},
        {"the selection announced again while it loads starts nothing", {O::loadA, O::loadA, O::runJobs, O::deliver},
         {"notFound", "/files/10"}, "cmd 10", false, 5},
        {"the selection announced again once loaded starts nothing",
         {O::loadA, O::runJobs, O::deliver, O::loadA, O::runJobs, O::deliver}, {"notFound", "/files/10"}, "cmd 10",
         false, 5},
        {"the same process in another context loads again",
         {O::loadA, O::runJobs, O::deliver, O::loadAWithMoreChildren, O::runJobs, O::deliver},
         {"notFound", "/files/10", "/files/10"}, "cmd 10", false, 10},
        {"after a reset the same selection loads again",
         {O::loadA, O::runJobs, O::deliver, O::reset, O::loadA, O::runJobs, O::deliver},
         {"notFound", "/files/10", "notFound", "notFound", "/files/10"}, "cmd 10", false, 10},
        {"after another process's tick the selection loads again",
         {O::loadA, O::runJobs, O::deliver, O::refreshB, O::runJobs, O::deliver, O::loadA, O::runJobs, O::deliver},
         {"notFound", "/files/10", "notFound", "/files/20", "/files/10"}, "cmd 10", false, 14},
        {"after the row ended and came back the selection loads again",
         {O::loadA, O::runJobs, O::deliver, O::loadStaleA, O::loadA, O::runJobs, O::deliver},
         {"notFound", "/files/10", "terminated", "notFound", "/files/10"}, "cmd 10", false, 10},
    };
    for (const Case &c : cases) {
        // Each case gets its own executor and store, so jobs left waiting by one case, as when it
        // ends on loadB, cannot run in the next.
        ManualExecutor exec;
        InspectorStore store(std::make_shared<TaggingQuerier>(), exec.executor());
        std::vector<std::string> published;
        // The value is read inside the signal, so each published state is kept in order, repeats
        // included. Reading it only at the end would miss a wrong value that was shown briefly.
        QObject::connect(&store, &InspectorStore::filesChanged, [&] { published.push_back(shown(store.files())); });
        for (Op op : c.ops) apply(op, store, exec);
        EXPECT_EQ(published, c.filesShown) << c.name;
        EXPECT_EQ(overviewCommand(store), c.overviewCommand) << c.name;
        EXPECT_EQ(store.isLoadingDetails(), c.loading) << c.name;
        EXPECT_EQ(exec.started, c.jobsStarted) << c.name;
    }
}

TEST(InspectorStore, ASupersededLoadsWaitingJobsAskNothing) {
    ManualExecutor exec;
    auto querier = std::make_shared<TaggingQuerier>();
    InspectorStore store(querier, exec.executor());
    store.load(row(10), {1, RowPresentationState::live});
    store.load(row(20), {1, RowPresentationState::live});
    // Ten jobs are waiting here, five for each pid. Those for 10 must notice that they are
    // superseded before they reach the querier, not merely have their answers dropped afterwards.
    exec.runAll();
    const std::vector<int32_t> asked = querier->asked();
    EXPECT_EQ(std::count(asked.begin(), asked.end(), 10), 0);
    // One question for each fetch: overview, files, network, security and threads.
    EXPECT_EQ(std::count(asked.begin(), asked.end(), 20), 5);

    // A reset drops the waiting jobs too.
    store.load(row(30), {1, RowPresentationState::live});
    store.reset();
    exec.runAll();
    // Still the five questions about pid 20. The jobs queued for 30 ran after the reset and asked
    // nothing.
    EXPECT_EQ(querier->asked().size(), 5u);
}

TEST(InspectorStore, OverviewFromTheRowAtOnceThenArchitectureFromSecurity) {
    ManualExecutor exec;
    InspectorStore store(std::make_shared<TaggingQuerier>(), exec.executor());
    ProcessSummary emulated = row(10);
    emulated.flags = 0x80000;
    store.load(emulated, {4, RowPresentationState::live});
    // No job has run yet, so what is checked up to runAll was put there by load itself: the child
    // count from the context, the architecture from the row, and a dash for the command line.
    ASSERT_TRUE(store.overview().data);
    EXPECT_EQ(store.overview().data->childCount, 4);
    EXPECT_TRUE(store.overview().data->architecture.contains(QStringLiteral("(emulated)")));
    EXPECT_EQ(store.overview().data->commandLine, InspectorFieldAccess::value(QStringLiteral("\u2014")));
    exec.runAll();
    QCoreApplication::processEvents();
    EXPECT_EQ(store.overview().data->architecture, QStringLiteral("arm64"));
}

TEST(InspectorStore, TheRowsExecutablePathIsShownWithoutReadingThePidAgain) {
    ManualExecutor exec;
    InspectorStore store(std::make_shared<TaggingQuerier>(), exec.executor());
    // The engine could not read this process's executable; its pid now belongs to the test itself.
    ProcessSummary unreadable = row(static_cast<int32_t>(::getpid()));
    // The test's own pid has a readable executable, so a store that looked the pid up again would
    // show a real path here instead of the dash.
    unreadable.executablePath.clear();
    store.load(unreadable, {0, RowPresentationState::live});
    ASSERT_TRUE(store.overview().data);
    EXPECT_EQ(store.overview().data->executablePath, QStringLiteral("\u2014"));
}

TEST(InspectorStore, RefreshOverviewPublishesOnlyRealChanges) {
    ManualExecutor exec;
    InspectorStore store(std::make_shared<TaggingQuerier>(), exec.executor());
    int changes = 0;
    QObject::connect(&store, &InspectorStore::overviewChanged, [&] { ++changes; });
    store.refreshOverview(row(10), {});  // nothing loaded: nothing to patch
    EXPECT_EQ(changes, 0);
    store.load(row(10), {1, RowPresentationState::live});
    exec.runAll();
    QCoreApplication::processEvents();
    // Taken as a baseline because how often a load announces the overview is not the point here.
    // Only the changes after it are counted.
    const int afterLoad = changes;
    // The same row and context as the load give an equal overview, so no signal may follow.
    // Otherwise each tick would redraw an unchanged view.
    store.refreshOverview(row(10), {1, RowPresentationState::live});
    EXPECT_EQ(changes, afterLoad);
    ProcessSummary busier = row(10);
    busier.cpuPercent = 50;
    store.refreshOverview(busier, {1, RowPresentationState::live});
    EXPECT_EQ(changes, afterLoad + 1);
    EXPECT_EQ(store.overview().data->cpuPercent, 50);
    // The row knows no command line. The refresh must patch the row's figures into the loaded
    // overview and keep what was fetched, not build a new overview that falls back to the dash.
    EXPECT_EQ(store.overview().data->commandLine, InspectorFieldAccess::value(QStringLiteral("cmd 10")));
}

TEST(InspectorStore, SelectedTabSurvivesAResetAndChangesAreAnnouncedFirst) {
    ManualExecutor exec;
    InspectorStore store(std::make_shared<TaggingQuerier>(), exec.executor());
    std::vector<std::string> order;
    QObject::connect(&store, &InspectorStore::willChange, [&] { order.push_back("will"); });
    QObject::connect(&store, &InspectorStore::selectedTabChanged, [&] { order.push_back("tab"); });
    store.setSelectedTab(InspectorTab::threads);
    // willChange has to come before the change signal, and one tab switch gives exactly one of
    // each.
    EXPECT_EQ(order, (std::vector<std::string>{"will", "tab"}));
    store.reset();
    EXPECT_EQ(store.selectedTab(), InspectorTab::threads);
}

// A late answer is dropped because its store is gone, not because nothing lives at the store's address: a
// new store built in the same place must not receive the old one's answers.
TEST(InspectorStore, AnswersAfterTheStoreIsGoneFindNobody) {
    const InspectorQueryContext live{1, RowPresentationState::live};
    // The store goes away before its fetches run, or after they ran but before their answers were delivered.
    for (const bool fetchedFirst : {false, true}) {
        QCoreApplication::processEvents();  // nothing of an earlier case still waits
        // Raw storage with the size and alignment of a store, so that two stores can be built one
        // after the other at one address. The array destroys nothing by itself, which is why both
        // destructors are called by hand.
        alignas(InspectorStore) std::byte place[sizeof(InspectorStore)];
        ManualExecutor exec;
        auto querier = std::make_shared<TaggingQuerier>();
        auto *gone = new (place) InspectorStore(querier, exec.executor());
        gone->load(row(10), live);
        if (fetchedFirst) exec.runAll();
        gone->~InspectorStore();

        // A separate executor keeps the successor's jobs waiting while the old store's are run, so
        // anything that reaches the successor before successorExec runs can only come from the old
        // store.
        ManualExecutor successorExec;
        auto *successor = new (place) InspectorStore(std::make_shared<TaggingQuerier>(), successorExec.executor());
        // The test proves nothing unless both stores really share the address, so that is checked
        // first.
        ASSERT_EQ(static_cast<void *>(successor), static_cast<void *>(gone));
        successor->load(row(20), live);
        // Runs the old jobs after their store is gone. When they were fetched first the queue is
        // already empty, and only the posted answers are left for processEvents.
        exec.runAll();
        QCoreApplication::processEvents();
        // The successor must look untouched: files still empty and its own load still under way.
        EXPECT_EQ(shown(successor->files()), "notFound") << "fetched first: " << fetchedFirst;
        EXPECT_TRUE(successor->isLoadingDetails()) << "fetched first: " << fetchedFirst;
        successorExec.runAll();
        QCoreApplication::processEvents();
        EXPECT_EQ(shown(successor->files()), "/files/20") << "fetched first: " << fetchedFirst;
        successor->~InspectorStore();

        // Five in both orders: unlike a reset, destroying the store does not keep its waiting jobs
        // from asking.
        EXPECT_EQ(querier->asked().size(), 5u) << "fetched first: " << fetchedFirst;
        // Only the local pointer is left. The store, the finished jobs and the dropped answers
        // must all have let go of the querier.
        EXPECT_EQ(querier.use_count(), 1) << "a late answer still holds the fetch";
    }
}

TEST(InspectorStore, RealPoolDeliversOnTheGuiThread) {
    InspectorStore store(std::make_shared<TaggingQuerier>());
    QEventLoop loop;
    // Connected before the load so that no change is missed. The signal is not tied to the end of
    // loading, so the flag is checked before the loop is left.
    QObject::connect(&store, &InspectorStore::loadingDetailsChanged, &loop, [&] {
        if (!store.isLoadingDetails()) loop.quit();
    });
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);  // a bound, not a pace
    store.load(row(10), {});
    loop.exec();
    EXPECT_EQ(shown(store.files()), "/files/10");
}

}  // namespace
}  // namespace quillmoor::core
