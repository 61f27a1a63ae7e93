// The one object graph of the running application: the helper, the telemetry source and inspector querier
// of the run mode, the preferences store and the coordinator (with the inspector's store), which is the
// session every window takes, and the release of the heap each poll leaves freed. Built on the GUI thread before any window; torn down coordinator first.
#pragma once

#include <functional>
#include <memory>

#include "Application/RunMode.h"

namespace quillmoor::core {
class HelperClient;
class HelperServing;
class InspectorQuerying;
class InspectorStore;
class PreferencesStoring;
class TelemetryProviding;
}  // namespace quillmoor::core

namespace quillmoor::appkit {

class AppCoordinator;
class FreedMemoryRelease;
class HelperClientRegistration;
class HelperRegistration;

struct ApplicationGraphOptions {
    RunMode mode = RunMode::normal;
    // Each left empty gets the run mode's own: in a normal run the helper client, in the test modes a
    // helper that is never installed.
    std::shared_ptr<core::HelperServing> helper;
    std::shared_ptr<core::TelemetryProviding> telemetry;
    std::shared_ptr<core::InspectorQuerying> querier;
    std::shared_ptr<core::PreferencesStoring> preferences;
};

class ApplicationGraph {
public:
    // In the test modes polling runs from here on, before any window exists.
    explicit ApplicationGraph(ApplicationGraphOptions options = {});
    ~ApplicationGraph();
    ApplicationGraph(const ApplicationGraph &) = delete;
    ApplicationGraph &operator=(const ApplicationGraph &) = delete;

    RunMode mode() const { return mode_; }
    const std::shared_ptr<core::HelperServing> &helper() const { return helper_; }
    // The settings window's and the inspector's view of the helper client. In the test modes that client
    // has no service manager and no helper to reach.
    HelperRegistration &helperRegistration() const;
    // Refreshes the helper client's status, then calls `done` on the GUI thread; empty in the test modes,
    // whose helper status is known at once.
    std::function<void(std::function<void()> done)> helperStatusRefresh() const;
    core::TelemetryProviding &telemetry() const { return *telemetry_; }
    core::InspectorStore &inspectorStore() const;
    AppCoordinator &coordinator() const { return *coordinator_; }

    // The mode's own choices, for the entry and its tests.
    static std::shared_ptr<core::TelemetryProviding> makeTelemetry(RunMode mode);
    static std::shared_ptr<core::HelperClient> makeHelperClient(RunMode mode);
    static std::shared_ptr<core::InspectorQuerying> makeQuerier(RunMode mode,
                                                                std::shared_ptr<core::HelperServing> helper);
    static std::shared_ptr<core::PreferencesStoring> makePreferencesStore(RunMode mode);

private:
    RunMode mode_;
    // Declared in the order they depend on each other, so they go in reverse.
    std::shared_ptr<core::HelperClient> helperClient_;
    std::unique_ptr<HelperClientRegistration> helperRegistration_;
    std::shared_ptr<core::HelperServing> helper_;
    std::shared_ptr<core::TelemetryProviding> telemetry_;
    std::shared_ptr<core::InspectorQuerying> querier_;
    std::shared_ptr<core::PreferencesStoring> preferences_;
    std::unique_ptr<AppCoordinator> coordinator_;
    std::unique_ptr<FreedMemoryRelease> freedMemoryRelease_;
};

}  // namespace quillmoor::appkit
