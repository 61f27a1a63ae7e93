#include "Application/ApplicationGraph.h"

#include <QDir>

#include <unistd.h>

#include "Application/AllocatorTuning.h"
#include "Bridge/NativeCoreClient.h"
#include "Coordinator/AppCoordinator.h"
#include "Coordinator/PollingController.h"
#include "Helper/HelperClient.h"
#include "Helper/HelperClientRegistration.h"
#include "Helper/SystemdHelperUnits.h"
#include "Inspection/DefaultInspectorQuerier.h"
#include "Inspection/EngineInspectorQuerier.h"
#include "Inspection/InspectorStore.h"
#include "Persistence/InMemoryPreferencesStore.h"
#include "Persistence/UserDefaultsPreferencesStore.h"
#include "Persistence/WriteBehindPreferencesStore.h"
#include "RunModes/MarketingFixtures.h"
#include "RunModes/MarketingInspectorQuerier.h"
#include "RunModes/MockHelperService.h"
#include "RunModes/MockTelemetryProvider.h"
#include "RunModes/UITestFixtures.h"

namespace quillmoor::appkit {

namespace {
constexpr uint32_t kEnginePollingIntervalMs = 1000;
// The engine's own per-process history is read by nobody here (the store keeps what the charts show);
// one sample is the least it keeps.
constexpr uint32_t kEngineHistoryLength = 1;
}  // namespace

std::shared_ptr<core::TelemetryProviding> ApplicationGraph::makeTelemetry(RunMode mode) {
    switch (mode) {
    case RunMode::uiTest:
        return std::make_shared<core::MockTelemetryProvider>(core::UITestFixtures::snapshots());
    case RunMode::screenshot:
        return std::make_shared<core::MockTelemetryProvider>(core::MarketingFixtures::snapshots());
    case RunMode::normal:
        break;
    }
    return std::make_shared<core::NativeCoreClient>(
        core::NativeCoreClient::makeConfig(kEnginePollingIntervalMs, kEngineHistoryLength));
}

std::shared_ptr<core::HelperClient> ApplicationGraph::makeHelperClient(RunMode mode) {
    core::HelperClientConfiguration configuration;
    if (mode == RunMode::normal) {
        configuration.units = std::make_shared<SystemdHelperUnits>();
    } else {
        // A canned desktop never reaches a helper: no service manager, and a socket in a folder nobody made.
        // Anyone may make that folder, so whoever serves it must be root or this user (a test's own helper).
        configuration.socketPath =
            QDir::temp().filePath(QStringLiteral("quillmoor-test-run-without-helper/helper.sock")).toStdString();
        configuration.trustedServerUids = {0, static_cast<uint32_t>(::getuid())};
    }
    return std::make_shared<core::HelperClient>(std::move(configuration));
}

std::shared_ptr<core::InspectorQuerying> ApplicationGraph::makeQuerier(RunMode mode,
                                                                       std::shared_ptr<core::HelperServing> helper) {
    // No canned desktop has real processes behind it: UI tests get placeholders, screenshots the
    // catalogue of believable details for their featured processes.
    switch (mode) {
    case RunMode::uiTest:
        return std::make_shared<core::DefaultInspectorQuerier>(std::move(helper));
    case RunMode::screenshot:
        return std::make_shared<core::MarketingInspectorQuerier>();
    case RunMode::normal:
        break;
    }
    return std::make_shared<core::EngineInspectorQuerier>(std::move(helper));
}

std::shared_ptr<core::PreferencesStoring> ApplicationGraph::makePreferencesStore(RunMode mode) {
    const RunModeSettings settings = RunModeSettings::of(mode);
    if (settings.keepsPreferencesInMemory) {
        // The record itself says so: every preference write re-applies the store's freeze switch from it.
        core::AppPreferences initial = core::AppPreferences::defaults();
        initial.freezeOnSelection = settings.freezeOnSelection;
        return std::make_shared<core::InMemoryPreferencesStore>(initial);
    }
    // Written behind the GUI thread: the settings file may sit on a share that stopped answering.
    const core::UserDefaultsPreferencesStore::Defaults defaults = core::UserDefaultsPreferencesStore::Defaults::standard();
    return std::make_shared<core::WriteBehindPreferencesStore>(
        std::make_shared<core::UserDefaultsPreferencesStore>(defaults), defaults.fileName);
}

ApplicationGraph::ApplicationGraph(ApplicationGraphOptions options)
    : mode_(options.mode),
      helperClient_(makeHelperClient(mode_)),
      helperRegistration_(std::make_unique<HelperClientRegistration>(*helperClient_)),
      helper_(options.helper                ? std::move(options.helper)
              : mode_ == RunMode::normal    ? std::shared_ptr<core::HelperServing>(helperClient_)
                                            : std::make_shared<core::MockHelperService>(false, false)),
      telemetry_(options.telemetry ? std::move(options.telemetry) : makeTelemetry(mode_)),
      querier_(options.querier ? std::move(options.querier) : makeQuerier(mode_, helper_)),
      preferences_(options.preferences ? std::move(options.preferences) : makePreferencesStore(mode_)) {
    AppCoordinatorServices services;
    const bool uiTest = mode_ != RunMode::normal;
    services.isUITestActive = [uiTest] { return uiTest; };
    if (helper_ == helperClient_) {
        services.helperDiagnostics = [client = helperClient_](std::function<void(QString)> done) {
            client->buildDiagnosticsReport(
                [done = std::move(done)](const core::HelperDiagnosticsReport &report) { done(report.plainText()); });
        };
    }
    coordinator_ = std::make_unique<AppCoordinator>(telemetry_, querier_, helper_.get(), preferences_,
                                                    std::move(services));
    freedMemoryRelease_ = std::make_unique<FreedMemoryRelease>();
    QObject::connect(&coordinator_->polling(), &PollingController::snapshotArrived, freedMemoryRelease_.get(),
                     &FreedMemoryRelease::pollLanded);

    const RunModeSettings settings = RunModeSettings::of(mode_);
    if (settings.startupPollingIntervalMs > 0) {
        coordinator_->setPollingIntervalMs(settings.startupPollingIntervalMs);  // stores, saves, starts polling
        // After the write above, which applies the record's own switch to the store.
        coordinator_->processStore().setFreezeOnSelection(settings.freezeOnSelection);
    }
}

core::InspectorStore &ApplicationGraph::inspectorStore() const { return coordinator_->inspectorStore(); }

HelperRegistration &ApplicationGraph::helperRegistration() const { return *helperRegistration_; }

std::function<void(std::function<void()>)> ApplicationGraph::helperStatusRefresh() const {
    if (mode_ != RunMode::normal) return {};
    return [client = helperClient_](std::function<void()> done) { client->refreshStatus(std::move(done)); };
}

ApplicationGraph::~ApplicationGraph() {
    // The coordinator's threads must end before the stores they feed.
    freedMemoryRelease_.reset();
    coordinator_.reset();
}

}  // namespace quillmoor::appkit

