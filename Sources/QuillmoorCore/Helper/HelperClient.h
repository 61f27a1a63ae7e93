// The application's one client of the privileged helper: its registration with systemd and whether it
// answers (published on the GUI thread), registering and unregistering it, the elevated detail queries
// and signals (blocking, any thread, bounded by a time-out) and the helper part of the diagnostics.
// Every request opens a connection of its own, so a helper that stopped answering costs one failed
// call and the next one connects afresh.
#pragma once

#include <QDateTime>
#include <QLocale>
#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Helper/HelperConstants.h"
#include "Helper/HelperDiagnosticsReport.h"
#include "Helper/HelperElevatedQuerying.h"
#include "Helper/HelperExchange.h"
#include "Helper/HelperLifecycleStatus.h"
#include "Helper/HelperUnitControl.h"
#include "Support/GuiReceiver.h"

class QThreadPool;

namespace quillmoor::core {

// What the client publishes; only the client writes it, on the GUI thread.
struct HelperClientState {
    bool isInstalled = false;  // the socket unit is enabled, or the helper answered the last ping
    bool isReachable = false;  // the helper answered the last ping
    std::optional<QString> installedVersion;  // what that ping reported
    QString statusMessage;
    QString daemonStatusLabel;
    std::optional<QString> lastError;  // of the last register or unregister
    bool isOperationInProgress = false;
    // A request waits for the user to authenticate to polkit; the status message says so meanwhile.
    bool awaitingAuthorization = false;

    bool operator==(const HelperClientState &) const = default;
};

struct HelperClientConfiguration {
    std::string socketPath = HelperConstants::socketPath;
    // The installed helper program; its absence means this copy runs without the package.
    QString toolPath = defaultToolPath();
    // systemd, or a fake; without one the registration is unknown and cannot be changed.
    std::shared_ptr<HelperUnitControl> units;
    std::chrono::milliseconds pingTimeout{3000};  // also bounds the diagnostics fetch
    QLocale locale;
    QThreadPool *pool = nullptr;  // the global pool when none
    std::function<QDateTime()> now = [] { return QDateTime::currentDateTimeUtc(); };
    // Who may serve the socket: root; the test run modes add the user's own uid.
    std::vector<uint32_t> trustedServerUids{0};

    static QString defaultToolPath();
};

class HelperClient final : public QObject, public HelperElevatedQuerying {
    Q_OBJECT
public:
    struct PingResult {
        bool reachable = false;
        std::optional<QString> version;  // an empty version text counts as none
    };

    explicit HelperClient(HelperClientConfiguration configuration, QObject *parent = nullptr);
    ~HelperClient() override;

    // From any thread: the flags of the last applied status.
    bool isInstalled() const override { return reachabilitySnapshot().isInstalled; }
    bool isReachable() const override { return reachabilitySnapshot().isReachable; }
    HelperReachability reachabilitySnapshot() const override;

    // GUI thread.
    const HelperClientState &state() const { return state_; }
    bool needsSystemApproval() const;
    QString toolPath() const;
    QStringList unitNames() const;

    // GUI thread; each returns at once and calls `done` on the GUI thread when it has ended. A status
    // older than one already applied is dropped; `done` still comes. Nothing comes after destruction.
    void refreshStatus(std::function<void()> done = {});
    // Enables and starts the socket unit, then refreshes the status whatever came of it; `done(false)`
    // when the registration failed, its text in lastError.
    void install(std::function<void(bool)> done = {});
    // Registers again without unregistering first.
    void reinstall(std::function<void(bool)> done = {});
    // Stops and disables the socket unit, then refreshes the status whatever came of it.
    void uninstall(std::function<void(bool)> done = {});
    void buildDiagnosticsReport(std::function<void(HelperDiagnosticsReport)> done);

    // Blocking, any thread; never throw.
    PingResult ping() const;
    std::optional<HelperRemoteDiagnostics> fetchRemoteDiagnostics() const;

    CapabilityResult<std::vector<FileDescriptorRow>> queryFiles(const ProcessIdentity &identity,
                                                                std::chrono::milliseconds timeout) override;
    CapabilityResult<std::vector<NetworkEndpointRow>> queryNetwork(const ProcessIdentity &identity,
                                                                   std::chrono::milliseconds timeout) override;
    CapabilityResult<ThreadInspection> queryThreads(const ProcessIdentity &identity,
                                                    std::chrono::milliseconds timeout) override;
    CapabilityResult<SecurityDetail> querySecurity(const ProcessIdentity &identity,
                                                   std::chrono::milliseconds timeout) override;
    CapabilityResult<QString> queryArguments(const ProcessIdentity &identity,
                                             std::chrono::milliseconds timeout) override;
    ProcessControlOutcome sendProcessSignal(const ProcessIdentity &identity, ProcessControlSignalKind kind,
                                            std::chrono::milliseconds timeout) override;

    // Blocking, any thread: one request's exchange. `timeout` bounds it unless the helper says the request
    // waits for the user to authenticate: then it lasts as long as the helper allows, and the status says so
    // meanwhile.
    HelperExchangeResult exchangeShowingAuthorization(const HelperRequest &request, std::chrono::milliseconds timeout);

signals:
    // After every write of the published state, also when nothing changed.
    void stateChanged();

private:
    struct Backend;
    struct StatusReading;
    struct Registration;
    void startRegistration(bool enable, std::function<void(bool)> done);
    void finishRegistration(bool enable, uint64_t ticket, const Registration &result, std::function<void(bool)> done);
    void applyStatus(uint64_t ticket, const StatusReading &reading);
    void showAuthorizationWait();
    void setReachability(HelperReachability reachability);
    void publish();
    template <class Job>
    void runInBackground(Job job);

    std::shared_ptr<const Backend> backend_;
    GuiReceiver<HelperClient> self_;  // how the background jobs' results come back
    QThreadPool *pool_;
    QLocale locale_;
    std::function<QDateTime()> now_;
    HelperClientState state_;
    HelperDaemonRegistrationState registrationState_ = HelperDaemonRegistrationState::notRegistered;
    uint64_t ticketsIssued_ = 0;
    uint64_t ticketApplied_ = 0;
    QString settledStatusMessage_;  // the status apart from a wait for authentication
    std::shared_ptr<std::atomic<int>> authorizationWaits_ = std::make_shared<std::atomic<int>>(0);
    mutable std::mutex reachabilityLock_;
    HelperReachability reachability_;
};

}  // namespace quillmoor::core
