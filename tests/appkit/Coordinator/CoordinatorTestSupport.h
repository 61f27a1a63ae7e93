// Fakes for the coordinator's seams and a fixture that builds a coordinator over them.
#pragma once

#include <gtest/gtest.h>


#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "Coordinator/AppCoordinator.h"
#include "Platform/GuiExecutor.h"
#include "Coordinator/PollSleeper.h"
#include "Platform/AlertPresenter.h"
#include "Coordinator/Presentation/RecentDocuments.h"
#include "Coordinator/Presentation/SnapshotExportPanel.h"
#include "Helper/HelperServing.h"
#include "Inspector/InspectorLoopTimer.h"
#include "Support/WallClock.h"
#include "Testing/MockInspectorQuerier.h"
#include "../../core/support/FixedWallClock.h"

namespace quillmoor::appkit {

// Reaches the coordinator's private bookkeeping that the tests need to observe or drive.
class AppCoordinatorTestAccess {
public:
    // A poll result as if the running loop had delivered it.
    static void deliver(AppCoordinator &c, const core::PollOutcome &outcome) { c.polling().accept(outcome); }
    static std::optional<uint64_t> lastAppliedVersion(AppCoordinator &c) { return c.polling().lastAppliedVersion(); }
    static bool allLoopsFinished(AppCoordinator &c) { return c.polling().allLoopsFinished(); }
};

namespace testing {

using namespace std::chrono_literals;
constexpr auto kBoundedWait = 10s;

inline core::ProcessSummary row(int32_t pid, int32_t ppid, const char *name = "proc", uint64_t start = 1000,
                                uint32_t uid = 501) {
    return core::ProcessSummary::make({.identity = {pid, start},
                                       .ppid = ppid,
                                       .uid = uid,
                                       .status = core::ProcessStatus::sleeping,
                                       .name = QString::fromUtf8(name)});
}
inline core::ProcessIdentity id(int32_t pid, uint64_t start = 1000) { return {pid, start}; }
inline core::PollOutcome snapshot(uint64_t version, std::vector<core::ProcessSummary> rows) {
    return core::PollOutcome::success({version, std::move(rows), {}, std::nullopt});
}
// init with a shell and an editor below it.
inline std::vector<core::ProcessSummary> smallTree() {
    return {row(1, 0, "init"), row(10, 1, "shell"), row(11, 10, "editor"), row(12, 10, "pager")};
}

class MemoryPreferencesStore final : public core::PreferencesStoring {
public:
    explicit MemoryPreferencesStore(core::AppPreferences initial = core::AppPreferences::defaults()) : stored(std::move(initial)) {}
    core::AppPreferences load() override { return stored; }
    void save(const core::AppPreferences &preferences) override {
        saves.push_back(preferences);
        stored = preferences;
    }
    core::AppPreferences stored;
    std::vector<core::AppPreferences> saves;
};

// Hands out queued outcomes; without one, an empty snapshot of the next version. A closed gate holds a poll.
class ScriptedTelemetry final : public core::TelemetryProviding {
public:
    core::PollOutcome poll() override {
        std::unique_lock lock(mutex_);
        ++inPoll_;
        changed_.notify_all();
        changed_.wait_for(lock, kBoundedWait, [this] { return gateOpen_; });
        --inPoll_;
        ++polls_;
        changed_.notify_all();
        if (!queued_.empty()) {
            core::PollOutcome next = std::move(queued_.front());
            queued_.pop_front();
            return next;
        }
        return snapshot(++autoVersion_, {});
    }
    void push(core::PollOutcome outcome) {
        const std::lock_guard lock(mutex_);
        queued_.push_back(std::move(outcome));
    }
    void setGateOpen(bool open) {
        const std::lock_guard lock(mutex_);
        gateOpen_ = open;
        changed_.notify_all();
    }
    bool waitUntilInPoll() {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, kBoundedWait, [this] { return inPoll_ > 0; });
    }
    int polls() {
        const std::lock_guard lock(mutex_);
        return polls_;
    }
    void setNetworkSampling(bool enabled) override {
        const std::lock_guard lock(mutex_);
        networkSampling_.push_back(enabled);
    }
    // Every network sampling switch received, in order.
    std::vector<bool> networkSampling() {
        const std::lock_guard lock(mutex_);
        return networkSampling_;
    }
    void recycleRows(std::vector<core::ProcessSummary> storage) override {
        const std::lock_guard lock(mutex_);
        recycled_.push_back({storage.size(), storage.capacity()});
    }
    // The size and capacity of each row storage handed back, in order.
    std::vector<std::pair<size_t, size_t>> recycled() {
        const std::lock_guard lock(mutex_);
        return recycled_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<core::PollOutcome> queued_;
    std::vector<bool> networkSampling_;
    std::vector<std::pair<size_t, size_t>> recycled_;
    bool gateOpen_ = true;
    int inPoll_ = 0;
    int polls_ = 0;
    uint64_t autoVersion_ = 1000;
};

// Queues posted work until the test runs it on the GUI thread; keeps delayed work with its delay.
class ManualExecutor final : public GuiExecutor {
public:
    void post(std::function<void()> task) override {
        const std::lock_guard lock(mutex_);
        posted_.push_back(std::move(task));
        changed_.notify_all();
    }
    void postDelayed(std::chrono::milliseconds delay, std::function<void()> task) override {
        const std::lock_guard lock(mutex_);
        delayed.push_back({delay, std::move(task)});
    }
    bool waitForPosted(std::size_t count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, kBoundedWait, [&] { return posted_.size() >= count; });
    }
    std::size_t postedCount() {
        const std::lock_guard lock(mutex_);
        return posted_.size();
    }
    void runPosted() {
        std::deque<std::function<void()>> tasks;
        {
            const std::lock_guard lock(mutex_);
            tasks.swap(posted_);
        }
        for (auto &task : tasks) task();
    }
    struct Delayed {
        std::chrono::milliseconds delay;
        std::function<void()> task;
    };
    std::vector<Delayed> delayed;  // GUI thread only

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::function<void()>> posted_;
};

// Each sleep waits for the test's release(), a wake or a stop, and records the interval it was asked for.
class ScriptedSleeper final : public PollSleeper {
public:
    void sleep(std::chrono::milliseconds interval, std::stop_token stop) override {
        std::unique_lock lock(mutex_);
        intervals_.push_back(interval.count());
        changed_.notify_all();
        changed_.wait_for(lock, stop, kBoundedWait, [&] { return releases_ > 0 || woken_; });
        if (releases_ > 0) --releases_;
        if (!stop.stop_requested()) woken_ = false;
    }
    void wake() override {
        const std::lock_guard lock(mutex_);
        woken_ = true;
        ++wakes_;
        changed_.notify_all();
    }
    void release() {
        const std::lock_guard lock(mutex_);
        ++releases_;
        changed_.notify_all();
    }
    bool waitForSleeps(std::size_t count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, kBoundedWait, [&] { return intervals_.size() >= count; });
    }
    std::vector<int64_t> intervals() {
        const std::lock_guard lock(mutex_);
        return intervals_;
    }
    int wakes() {
        const std::lock_guard lock(mutex_);
        return wakes_;
    }

private:
    std::mutex mutex_;
    std::condition_variable_any changed_;
    std::vector<int64_t> intervals_;
    int releases_ = 0;
    bool woken_ = false;
    int wakes_ = 0;
};

class ScriptedAlerts final : public AlertPresenter {
public:
    int present(const AlertRequest &request) override {
        shown.push_back(request);
        // Taken before it runs: what it asks for may present again.
        if (auto meanwhile = std::exchange(whileShown, {})) meanwhile();
        return 0;
    }
    std::vector<AlertRequest> shown;
    // Runs once, inside the next alert, as what the alert's own event loop delivers while it waits.
    std::function<void()> whileShown;
};

class RecordingExportPanel final : public SnapshotExportPanel {
public:
    void exportDocument(const core::QlmSnapshotDocument &document, const std::optional<QString> &suggestedName,
                        Finished finished) override {
        offered.push_back({document, suggestedName});
        if (finished) finished(savedPath);
    }
    std::optional<QString> savedPath;  // none: as if cancelled
    struct Offer {
        core::QlmSnapshotDocument document;
        std::optional<QString> suggestedName;
    };
    std::vector<Offer> offered;
};

class MemoryRecentDocuments final : public RecentDocuments {
public:
    void noteDocument(const QString &path) override { noted.prepend(path); }
    QStringList documents() const override { return noted; }
    QStringList noted;
};

// The inspector's detail-refresh timer, fired by hand; the test keeps what it was armed with.
struct ManualInspectorTimer {
    struct Timer final : InspectorLoopTimer {
        explicit Timer(ManualInspectorTimer &manual) : owner(manual) {}
        void arm(int64_t intervalMs, std::function<void()> fire) override {
            owner.armedWith.push_back(intervalMs);
            owner.fire = std::move(fire);
        }
        void cancel() override { owner.fire = nullptr; }
        bool isArmed() const override { return static_cast<bool>(owner.fire); }
        ManualInspectorTimer &owner;
    };
    std::function<std::unique_ptr<InspectorLoopTimer>()> factory() {
        return [this] { return std::make_unique<Timer>(*this); };
    }
    std::vector<int64_t> armedWith;
    std::function<void()> fire;
};

// No inspector query runs: the store publishes the row's own overview at once and waits for the rest.
inline core::InspectorStore::Executor droppingInspectorExecutor() {
    return [](std::function<void()>) {};
}

class FakeHelper final : public core::HelperServing {
public:
    bool isInstalled() const override { return installed; }
    bool isReachable() const override { return reachable; }
    bool installed = false;
    bool reachable = false;
};

using FixedClock = quillmoor::testing::FixedWallClock;

// A coordinator over fakes; `make()` builds it so a test can set the stored preferences first.
class CoordinatorFixture : public ::testing::Test {
protected:
    AppCoordinator &make(bool uiTest = false) {
        AppCoordinatorServices services;
        services.sleeper = sleeper;
        services.executor = executor;
        services.alerts = alerts;
        services.exportPanel = writingPanel ? writingPanel : std::shared_ptr<SnapshotExportPanel>(exportPanel);
        services.recentDocuments = recent;
        services.clock = &clock;
        services.isUITestActive = [uiTest] { return uiTest; };
        services.inspectorExecutor = droppingInspectorExecutor();
        services.makeInspectorTimer = inspectorTimer.factory();
        services.helperDiagnostics = helperDiagnostics;
        built.reset();  // one coordinator at a time
        built = std::make_unique<AppCoordinator>(telemetry, querier, &helper, preferences, std::move(services));
        inspectorChanges = 0;
        QObject::connect(&built->inspectorStore(), &core::InspectorStore::willChange, built.get(),
                         [this] { ++inspectorChanges; });
        return *built;
    }
    // Two polls with the helper resolved: the tree is ready.
    AppCoordinator &makeReady(std::vector<core::ProcessSummary> rows = smallTree()) {
        AppCoordinator &c = make();
        c.polling().markStartupHelperResolved();
        AppCoordinatorTestAccess::deliver(c, snapshot(1, rows));
        AppCoordinatorTestAccess::deliver(c, snapshot(2, rows));
        return c;
    }

    std::shared_ptr<ScriptedTelemetry> telemetry = std::make_shared<ScriptedTelemetry>();
    std::shared_ptr<MemoryPreferencesStore> preferences = std::make_shared<MemoryPreferencesStore>();
    std::shared_ptr<ScriptedSleeper> sleeper = std::make_shared<ScriptedSleeper>();
    std::shared_ptr<ManualExecutor> executor = std::make_shared<ManualExecutor>();
    std::shared_ptr<ScriptedAlerts> alerts = std::make_shared<ScriptedAlerts>();
    std::shared_ptr<RecordingExportPanel> exportPanel = std::make_shared<RecordingExportPanel>();
    std::shared_ptr<SnapshotExportPanel> writingPanel;  // when set, offered instead of the recording panel
    std::shared_ptr<MemoryRecentDocuments> recent = std::make_shared<MemoryRecentDocuments>();
    std::shared_ptr<core::MockInspectorQuerier> querier = std::make_shared<core::MockInspectorQuerier>();
    ManualInspectorTimer inspectorTimer;
    int inspectorChanges = 0;  // announcements of the coordinator's inspector store
    FakeHelper helper;
    FixedClock clock;
    // Empty: the coordinator's own (this fake helper is no helper client).
    std::function<void(std::function<void(QString)>)> helperDiagnostics;
    std::unique_ptr<AppCoordinator> built;
};

}  // namespace testing
}  // namespace quillmoor::appkit
