// The inspector loop as a table: when it queries a process's details and when it must not.
#include <gtest/gtest.h>

#include "Inspector/InspectorRefreshLoop.h"
#include "../Inspector/InspectorTestSupport.h"

using namespace quillmoor;
using namespace quillmoor::appkit;
using namespace quillmoor::appkit::testing;

namespace {

// Checks when the inspector's refresh loop asks for details, using a settable source and a timer
// that fires on command. The loop reads the selection, visibility, polling and interval from the
// source, arms the timer and queries through a real store, whose querier counts fetches. Since the
// source's fields can change while the timer is armed, a test can alter the conditions between two
// passes and see what the next one does.
struct FakeSource final : InspectorRefreshSource {
    std::optional<InspectorSelection> inspectorSelection() const override { return selection; }
    bool isPollingRunning() const override { return polling; }
    bool isInspectorVisible() const override { return visible; }
    int64_t inspectorRefreshIntervalMs() const override { return intervalMs; }

    // By default nothing is selected but the loop is otherwise free to run: polling on, pane
    // visible, 2000 ms.
    std::optional<InspectorSelection> selection;
    bool polling = true;
    bool visible = true;
    int64_t intervalMs = 2000;
};

// Fires only when the test says so; remembers what it was armed with.
struct ManualTimer final : InspectorLoopTimer {
    void arm(int64_t intervalMs, std::function<void()> fire) override {
        armedWith.push_back(intervalMs);
        fire_ = std::move(fire);
    }
    void cancel() override { fire_ = nullptr; }
    bool isArmed() const override { return static_cast<bool>(fire_); }
    // Returns whether anything was armed, which lets a test prove that a stopped loop left no
    // callback behind.
    bool fire() {
        if (!fire_) return false;
        // The callback may arm the timer again while it runs. Moving it out and clearing the
        // member first keeps that new callback; clearing afterwards would erase it.
        auto f = std::move(fire_);
        fire_ = nullptr;
        f();
        settle();
        return true;
    }

    std::vector<int64_t> armedWith;
    std::function<void()> fire_;
};

enum class Row { none, live, staleDead, snapshotEnded, browsedNotLive };

std::optional<InspectorSelection> selectionOf(Row row) {
    if (row == Row::none) return std::nullopt;
    // Starts as a live row with two children; the cases below take away what makes it live.
    InspectorSelection s{summaryOf(42), {.childCount = 2}, true};
    switch (row) {
    case Row::staleDead:
        s.context.rowPresentation = core::RowPresentationState::staleDead;
        s.isLive = false;
        break;
    case Row::snapshotEnded:
        s.context.rowPresentation = core::RowPresentationState::snapshotEnded;
        s.isLive = false;
        break;
    case Row::browsedNotLive:  // a saved row without a mark whose identity no live process has
        s.isLive = false;
        break;
    default:
        break;
    }
    return s;
}

struct Fixture {
    // The order matters: the loop takes references to the source and the store, so both are built
    // before it and destroyed after it.
    FakeSource source;
    std::shared_ptr<core::CountingInspectorQuerier> querier = countingQuerier();
    core::InspectorStore store{querier, inlineExecutor()};
    // The loop owns the timer through the unique_ptr; this raw pointer is only for firing it and
    // is valid as long as the loop.
    ManualTimer *timer = new ManualTimer;
    InspectorRefreshLoop loop{source, store, std::unique_ptr<InspectorLoopTimer>(timer)};
};

enum class Step { start, tick, showPane, catchUp, ingest };

TEST(InspectorRefreshLoopTest, QueriesOnlyAVisibleLiveSelectionWhilePolling) {
    struct Case {
        const char *name;
        Row row;
        bool visible;
        bool polling;
        std::vector<Step> steps;
        int queries;  // detail fetches: four per refresh
    };
    // Counts follow from the steps: start, ingest, tick, tick on a visible live row gives 0 + 0 +
    // 4 + 4 = 8, since neither start nor ingest fetches details.
    const Case cases[] = {
        {"hidden pane, ticks", Row::live, false, true, {Step::start, Step::ingest, Step::tick, Step::tick}, 0},
        {"hidden pane, catch-up", Row::live, false, true, {Step::catchUp}, 0},
        {"shown with a selection refreshes at once", Row::live, false, true, {Step::start, Step::showPane}, 4},
        {"visible, first refresh one interval later", Row::live, true, true, {Step::start, Step::ingest}, 0},
        {"visible, each tick", Row::live, true, true, {Step::start, Step::ingest, Step::tick, Step::tick}, 8},
        {"nothing selected keeps sleeping", Row::none, true, true, {Step::start, Step::ingest, Step::tick}, 0},
        {"stale dead row", Row::staleDead, false, true, {Step::start, Step::showPane, Step::ingest, Step::tick}, 0},
        {"ended since the snapshot", Row::snapshotEnded, true, true, {Step::start, Step::catchUp, Step::tick}, 0},
        {"browsed row not live", Row::browsedNotLive, true, true, {Step::start, Step::ingest, Step::tick}, 0},
        {"polling stopped", Row::live, true, false, {Step::start, Step::ingest, Step::tick}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.source.selection = selectionOf(c.row);
        f.source.visible = c.visible;
        f.source.polling = c.polling;
        // For a pane visible from the start this call must not query either: the expected counts
        // leave room only for the ticks.
        f.loop.inspectorVisibilityChanged();  // the owner reports every change of the pane's visibility
        for (Step step : c.steps) {
            switch (step) {
            case Step::start: f.loop.start(); break;
            // The result is ignored, because in some rows nothing is armed and the tick does
            // nothing.
            case Step::tick: f.timer->fire(); break;
            case Step::catchUp: f.loop.catchUpDetailsIfNeeded(); break;
            case Step::ingest: f.loop.refreshOverviewIfSelected(); break;
            case Step::showPane:
                f.source.visible = true;
                f.loop.inspectorVisibilityChanged();
                break;
            }
            settle();
        }
        EXPECT_EQ(f.querier->fetchCount(), c.queries);
    }
}

TEST(InspectorRefreshLoopTest, ReloadNeverQueriesARowThatIsNotLive) {
    struct Case {
        Row row;
        int queries;
        // Rows that are not live get a terminated overview without a query, and no selection gives
        // notFound.
        core::CapabilityState::Kind overview;
        // Compared with whether refreshState() holds a value, not with the timer.
        bool armed;
    };
    const Case cases[] = {
        {Row::live, 5, core::CapabilityState::Kind::available, true},
        {Row::staleDead, 0, core::CapabilityState::Kind::terminated, false},
        {Row::snapshotEnded, 0, core::CapabilityState::Kind::terminated, false},
        {Row::browsedNotLive, 0, core::CapabilityState::Kind::terminated, false},
        {Row::none, 0, core::CapabilityState::Kind::notFound, false},
    };
    for (const Case &c : cases) {
        Fixture f;
        f.source.selection = selectionOf(c.row);
        f.loop.reloadSelection();
        settle();
        EXPECT_EQ(f.querier->fetchCount(), c.queries) << int(c.row);
        EXPECT_EQ(f.store.overview().state.kind(), c.overview) << int(c.row);
        EXPECT_EQ(f.loop.refreshState().has_value(), c.armed) << int(c.row);
    }
}

TEST(InspectorRefreshLoopTest, IntervalIsClampedAndReadOnEveryPass) {
    Fixture f;
    f.source.intervalMs = 200;
    f.loop.start();
    f.source.intervalMs = 5000;
    f.timer->fire();
    f.source.intervalMs = -7;
    f.timer->fire();
    // Start clamps 200 up to 500, the first pass reads 5000 and keeps it, and the second clamps -7
    // to 500. Passes go on arming although nothing is selected.
    EXPECT_EQ(f.timer->armedWith, (std::vector<int64_t>{500, 5000, 500}));
    EXPECT_EQ(InspectorRefreshLoop::effectiveIntervalMs(500), 500);
    EXPECT_EQ(InspectorRefreshLoop::effectiveIntervalMs(501), 501);
}

TEST(InspectorRefreshLoopTest, StoppingPollingStopsTheLoop) {
    Fixture f;
    f.source.selection = selectionOf(Row::live);
    f.loop.start();
    f.loop.refreshOverviewIfSelected();
    ASSERT_TRUE(f.loop.isRunning());
    f.loop.stop();
    EXPECT_FALSE(f.loop.isRunning());
    // False here means that stop() cancelled the timer, so no late pass can run.
    EXPECT_FALSE(f.timer->fire());

    // A restart while polling is stopped (an interval change in the settings) arms nothing.
    f.source.polling = false;
    f.loop.start();
    EXPECT_FALSE(f.loop.isRunning());

    // Polling that stops between two passes ends the loop at the next one, without a query.
    f.source.polling = true;
    f.loop.start();
    f.source.polling = false;
    // The timer was still armed, so the pass does run; it finds polling off and does not arm
    // again.
    EXPECT_TRUE(f.timer->fire());
    EXPECT_FALSE(f.loop.isRunning());
    EXPECT_EQ(f.querier->fetchCount(), 0);
}

TEST(InspectorRefreshLoopTest, HidingThePaneClearsTheStateAtOnce) {
    Fixture f;
    f.source.selection = selectionOf(Row::live);
    f.loop.syncRefreshState();
    ASSERT_TRUE(f.loop.refreshState());
    f.source.visible = false;
    f.loop.inspectorVisibilityChanged();
    // Read without settle() in between, so the state has to be cleared inside the visibility call
    // itself.
    EXPECT_FALSE(f.loop.refreshState());
    EXPECT_EQ(f.querier->fetchCount(), 0);
}

}  // namespace
