/*
 * Talks to the helper over a socket and to its systemd units, and publishes what it learns on the
 * GUI thread. Status, registration and diagnostics jobs run on a thread pool against an immutable
 * backend, then post their results back through self_. A ticket taken before a status job is
 * queued keeps an older reading from replacing a newer one. Elevated queries and signals run on
 * the calling thread instead and hand their answer straight back; they touch the published state
 * only to show that a request waits for authentication.
 */
#include "Helper/HelperClient.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QThreadPool>

#include <variant>

#include "Control/ProcessControlCodec.h"
#include "Helper/HelperExchange.h"
#include "Helper/HelperLifecycleStatus.h"
#include "Helper/HelperQueryCodec.h"
#include "Localization/CoreL10n.h"
#include "Localization/LocalizedText.h"
#include "Logging/LogCategories.h"
#include "Support/QtHandoff.h"

#ifndef QLM_HELPER_TOOL_PATH
// Used unless the build defines its own path. It has to be a string literal, because
// defaultToolPath() hands it to QStringLiteral.
#define QLM_HELPER_TOOL_PATH "/usr/libexec/quillmoor/quillmoor-helper"
#endif

namespace quillmoor::core {
namespace {

const QString kInvalidResponse = QStringLiteral("invalid helper response");

QString expectedVersion() { return QString::fromLatin1(HelperConstants::toolVersion); }

// Linux reuses pids, so the number alone does not name one process; both start times travel with
// it. Ping and diagnostics concern no process and leave the identity at its default.
HelperRequest requestFor(HelperOperation operation, const ProcessIdentity &identity = {}, int64_t signal = 0) {
    HelperRequest request;
    request.operation = operation;
    request.pid = identity.pid;
    request.startTimeUnixMs = identity.startTimeUnixMs;
    request.startTimeTicks = identity.startTimeTicks;
    request.signal = signal;
    return request;
}

// The reply's result, or the text that says why there is none.
std::variant<nlohmann::json, QString> resultOf(const HelperExchangeResult &exchange) {
    // The order matters: the later lines dereference the reply, and an error wins over a result
    // should both be present. A reply with neither counts as invalid.
    if (!exchange.reply) return exchange.failure;
    if (exchange.reply->error) return exchange.reply->error->message;
    if (!exchange.reply->result) return kInvalidResponse;
    return *exchange.reply->result;
}

}  // namespace

QString HelperClientConfiguration::defaultToolPath() { return QStringLiteral(QLM_HELPER_TOOL_PATH); }

// Everything the background jobs need; immutable, so jobs share it without locks.
struct HelperClient::Backend {
    std::string socketPath;
    QString toolPath;
    // May be null. unitStatus() then reports an unreadable unit, and startRegistration() ends with
    // an error text instead of calling it.
    std::shared_ptr<HelperUnitControl> units;
    std::chrono::milliseconds pingTimeout;
    QLocale locale;
    std::vector<uint32_t> trustedServerUids;

    HelperExchangeResult exchange(const HelperRequest &request, std::chrono::milliseconds timeout,
                                  std::function<void()> authorizing = {}) const {
        return HelperExchange::run(socketPath, request, timeout, {trustedServerUids, std::move(authorizing)});
    }

    // Every failure, from no reply to one of the wrong shape, ends as "not reachable". Each JSON
    // type is tested before get(), which would otherwise throw on a mismatch.
    PingResult ping() const {
        const auto result = resultOf(exchange(requestFor(HelperOperation::ping), pingTimeout));
        const auto *value = std::get_if<nlohmann::json>(&result);
        if (value == nullptr || !value->is_object()) return {};
        const auto alive = value->find("alive");
        if (alive == value->end() || !alive->is_boolean() || !alive->get<bool>()) return {};
        PingResult ping{true, std::nullopt};
        // The version does not decide reachability: a reply with alive true and toolVersion 7 is
        // reachable with no version, because 7 is not a string.
        if (const auto version = value->find("toolVersion"); version != value->end() && version->is_string()) {
            const QString text = QString::fromStdString(version->get<std::string>());
            if (!text.isEmpty()) ping.version = text;
        }
        return ping;
    }

    std::optional<HelperRemoteDiagnostics> fetchRemoteDiagnostics() const {
        // An authentication the user would first have to answer is not waited for here.
        const auto result = resultOf(exchange(requestFor(HelperOperation::fetchDiagnostics), pingTimeout));
        // With the failure text handled here, the variant can only hold JSON below, so std::get
        // cannot throw.
        if (const auto *failure = std::get_if<QString>(&result)) {
            qCWarning(lcHelper).noquote() << QStringLiteral("The helper's diagnostics could not be fetched: %1").arg(*failure);
            return std::nullopt;
        }
        auto decoded = HelperDiagnosticsCodec::decodeRemote(std::get<nlohmann::json>(result));
        if (!decoded) qCWarning(lcHelper).noquote() << QStringLiteral("The helper's diagnostics could not be decoded");
        return decoded;
    }

    HelperUnitStatus unitStatus() const {
        return units ? units->status() : HelperUnitStatus::unreadable(text("helper.error.noServiceManager", locale));
    }

    // The helper's files as the installed package places them; what is missing, by name.
    QStringList missingArtifacts(const HelperUnitStatus &status) const {
        QStringList missing;
        if (!QFileInfo::exists(toolPath)) missing << toolPath;
        // Only a unit known to be missing is listed. An unreadable status does not show that the
        // unit is absent, so it must not block an install as a missing file would.
        if (status.kind == HelperUnitStatus::Kind::missing) missing << QString::fromLatin1(HelperConstants::socketUnitName);
        return missing;
    }
};

// One unit reading and one ping made in the same job, so applyStatus() can judge them together.
struct HelperClient::StatusReading {
    HelperUnitStatus unit;
    PingResult ping;

    static StatusReading read(const Backend &backend) {
        // Braced initializers run left to right, so the unit is read before the ping.
        StatusReading reading{backend.unitStatus(), backend.ping()};
        // Enabled but silent: start the socket again without asking anyone, then one more ping.
        if (!reading.ping.reachable &&
            HelperLifecycleStatus::registration(reading.unit).state == HelperDaemonRegistrationState::enabled &&
            backend.units) {
            // The second ping alone tells whether this helped; `unit` keeps the reading from
            // before the start. With the default time-out of 3000 ms the two pings can take about
            // 6 seconds, so this must stay off the GUI thread.
            backend.units->kickStart();
            reading.ping = backend.ping();
        }
        return reading;
    }
};

// What a register or unregister job carries from the pool thread to finishRegistration() on the
// GUI thread. An empty `failure` means that systemd accepted the change, not that the helper
// answers.
struct HelperClient::Registration {
    std::optional<QString> failure;  // the refusal's or the error's text
    StatusReading status;
    HelperUnitStatus after;  // read once more after the refresh, for the install's verdict
};

HelperClient::HelperClient(HelperClientConfiguration configuration, QObject *parent)
    : QObject(parent),
      backend_(std::make_shared<const Backend>(Backend{std::move(configuration.socketPath),
                                                       std::move(configuration.toolPath),
                                                       std::move(configuration.units), configuration.pingTimeout,
                                                       configuration.locale, std::move(configuration.trustedServerUids)})),
      self_(this),
      pool_(configuration.pool != nullptr ? configuration.pool : QThreadPool::globalInstance()),
      locale_(configuration.locale),
      now_(std::move(configuration.now)) {
    // Construction asks neither systemd nor the helper. These texts stand until the first reading
    // is applied.
    state_.statusMessage = settledStatusMessage_ = text("helper.status.missing", locale_);
    state_.daemonStatusLabel = text("helper.daemonStatus.notRegistered", locale_);
}

HelperClient::~HelperClient() = default;

template <class Job>
void HelperClient::runInBackground(Job job) {
    pool_->start(new QtHandoffJob(std::move(job)));
}

// Both flags are copied under one lock, so they belong to the same status. Calling isInstalled()
// and then isReachable() takes two snapshots, and an update may fall between them.
HelperReachability HelperClient::reachabilitySnapshot() const {
    std::lock_guard guard(reachabilityLock_);
    return reachability_;
}

void HelperClient::setReachability(HelperReachability reachability) {
    std::lock_guard guard(reachabilityLock_);
    reachability_ = reachability;
}

// Reads a member that has no lock and is written by applyStatus(), hence GUI thread only.
bool HelperClient::needsSystemApproval() const {
    return registrationState_ == HelperDaemonRegistrationState::requiresApproval;
}

QString HelperClient::toolPath() const { return backend_->toolPath; }

QStringList HelperClient::unitNames() const {
    return {QString::fromLatin1(HelperConstants::socketUnitName), QString::fromLatin1(HelperConstants::serviceUnitName)};
}

void HelperClient::publish() { emit stateChanged(); }

// Writes the state but emits nothing; the callers publish once they have finished their own
// changes.
void HelperClient::applyStatus(uint64_t ticket, const StatusReading &reading) {
    // If tickets 4 and 5 are issued and 5 finishes first, ticketApplied_ becomes 5 and the reading
    // of 4 is dropped when it arrives.
    if (ticket < ticketApplied_) return;  // a later status is already shown
    ticketApplied_ = ticket;
    const HelperRegistrationReading registration = HelperLifecycleStatus::registration(reading.unit);
    const bool registered = registration.state == HelperDaemonRegistrationState::enabled ||
                            registration.state == HelperDaemonRegistrationState::requiresApproval;
    // A helper that answers counts as installed even when its unit is not registered, for instance
    // when the unit's status could not be read.
    state_.isInstalled = registered || reading.ping.reachable;
    state_.isReachable = reading.ping.reachable;
    // Copies the two flags to where other threads may read them; state_ itself has no lock.
    setReachability({state_.isInstalled, state_.isReachable});
    state_.installedVersion = reading.ping.version;
    registrationState_ = registration.state;
    state_.daemonStatusLabel = HelperLifecycleStatus::daemonStatusLabel(registration, locale_);
    // Kept apart from the shown message, so that showAuthorizationWait() can bring it back when
    // the last wait ends.
    settledStatusMessage_ = HelperLifecycleStatus::statusMessage(registered, registration.state, reading.ping.reachable,
                                                                 reading.ping.version, expectedVersion(), locale_);
    // A status that arrives during a wait must not hide the request to authenticate.
    state_.statusMessage =
        state_.awaitingAuthorization ? text("helper.status.awaitingAuthorization", locale_) : settledStatusMessage_;
}

HelperExchangeResult HelperClient::exchangeShowingAuthorization(const HelperRequest &request,
                                                                std::chrono::milliseconds timeout) {
    // The counter is shared and atomic because several threads may have a request waiting. It
    // changes before the post, so the GUI side sees at least this change when it runs.
    const auto changed = [waits = authorizationWaits_, self = self_](int by) {
        waits->fetch_add(by);
        self.post([](HelperClient &client) { client.showAuthorizationWait(); });
    };
    // Capturing by reference is sound only because the exchange blocks and reports the wait before
    // it returns.
    HelperExchangeResult result = backend_->exchange(request, timeout, [&] { changed(1); });
    // The count goes up in the callback and down here. It returns to 0 only if
    // waitedForAuthorization is set exactly when the callback ran, and the callback ran once;
    // otherwise the waiting message would stick or vanish early.
    if (result.waitedForAuthorization) changed(-1);
    return result;
}

void HelperClient::showAuthorizationWait() {
    // Takes the count as it is now, not the change that caused the post. When a second request
    // starts to wait, 1 becomes 2 and nothing is published; the message goes only when the count
    // is back at 0.
    const bool waiting = authorizationWaits_->load() > 0;
    if (waiting == state_.awaitingAuthorization) return;
    state_.awaitingAuthorization = waiting;
    state_.statusMessage = waiting ? text("helper.status.awaitingAuthorization", locale_) : settledStatusMessage_;
    publish();
}

void HelperClient::refreshStatus(std::function<void()> done) {
    // Taken on the GUI thread before the job is queued, so tickets follow the order of the
    // requests, not that of their completion. The counters are plain integers and need that
    // thread.
    const uint64_t ticket = ++ticketsIssued_;
    // `this` is only for the posted part. The client may be destroyed while the job runs, so code
    // on the pool thread must keep to `backend`, `self` and its own captured values.
    runInBackground([backend = backend_, self = self_, ticket, this, done = std::move(done)]() mutable {
        StatusReading reading = StatusReading::read(*backend);
        self.post([this, ticket, reading = std::move(reading), done = std::move(done)] {
            applyStatus(ticket, reading);
            publish();
            if (done) done();
        });
    });
}

void HelperClient::install(std::function<void(bool)> done) { startRegistration(true, std::move(done)); }

void HelperClient::reinstall(std::function<void(bool)> done) { install(std::move(done)); }

void HelperClient::uninstall(std::function<void(bool)> done) { startRegistration(false, std::move(done)); }

void HelperClient::startRegistration(bool enable, std::function<void(bool)> done) {
    // Published before the job is queued, so a view shows the progress at once and no longer the
    // previous error. finishRegistration() clears the flag.
    state_.isOperationInProgress = true;
    state_.lastError.reset();
    publish();
    const uint64_t ticket = ++ticketsIssued_;
    // A copy for the job, which must not read locale_ through a client that may be gone.
    const QLocale locale = locale_;
    runInBackground([backend = backend_, self = self_, ticket, enable, locale, this, done = std::move(done)]() mutable {
        Registration result;
        // Comes first because both other branches dereference `units`.
        if (!backend->units) {
            result.failure = text("helper.error.noServiceManager", locale);
        } else if (enable) {
            // With anything missing, systemd is not called at all, and the names, joined by
            // commas, become the failure text.
            const QStringList missing = backend->missingArtifacts(backend->unitStatus());
            // Run from a build tree: nothing to register, and systemd would only say "not found".
            result.failure = missing.isEmpty() ? backend->units->enableAndStart()
                                               : std::optional(CoreL10n::formatted(QStringLiteral("helper.error.missingArtifacts"),
                                                                                  locale, {missing.join(QStringLiteral(", "))}));
        } else {
            result.failure = backend->units->stopAndDisable();
        }
        // Whatever came of it, the status shown afterwards is read afresh.
        result.status = StatusReading::read(*backend);
        // status.unit was read before a possible kick-start, so a successful install reads the
        // unit once more for its verdict. A failed install or an uninstall needs no verdict and
        // reuses the earlier reading.
        result.after = enable && !result.failure ? backend->unitStatus() : result.status.unit;
        self.post([this, ticket, enable, result = std::move(result), done = std::move(done)]() mutable {
            finishRegistration(enable, ticket, result, std::move(done));
        });
    });
}

void HelperClient::finishRegistration(bool enable, uint64_t ticket, const Registration &result,
                                      std::function<void(bool)> done) {
    // Has to come first: the checks below read isReachable, isInstalled and statusMessage from
    // state_. If a later ticket was already applied, they see that newer status instead.
    applyStatus(ticket, result.status);
    if (result.failure) {
        qCWarning(lcHelper).noquote() << QStringLiteral("The helper could not be %1: %2")
                                             .arg(enable ? QStringLiteral("installed") : QStringLiteral("removed"),
                                                  *result.failure);
        state_.lastError = *result.failure;
    } else if (enable) {
        // Registered: whether the helper then came up is told here, not as a failure.
        switch (HelperLifecycleStatus::registration(result.after).state) {
        case HelperDaemonRegistrationState::enabled:
            // The unit is enabled but the helper stayed silent even after the kick-start. The user
            // gets an error text, while `done` still receives true.
            if (!state_.isReachable) state_.lastError = text("helper.error.spawnFailed", locale_);
            break;
        case HelperDaemonRegistrationState::notRegistered:
        case HelperDaemonRegistrationState::notFound:
            // systemd reported no failure, yet the unit does not show as registered; the status
            // message then serves as the error. A helper that answers the ping sets isInstalled
            // and so suppresses it.
            if (!state_.isInstalled) state_.lastError = state_.statusMessage;
            break;
        // Other states, such as one that waits for approval, are not errors; their status text has
        // to speak for them.
        default: break;
        }
    }
    // Cleared and published before `done` runs. A callback may therefore start the next operation
    // without this one resetting its progress flag.
    state_.isOperationInProgress = false;
    publish();
    if (done) done(!result.failure);
}

// `done` is called without a check, so it must not be empty: calling an empty std::function
// throws.
void HelperClient::buildDiagnosticsReport(std::function<void(HelperDiagnosticsReport)> done) {
    // Read here because the job must not touch state_. When the helper is known to be unreachable,
    // the fetch is skipped and its time-out is not spent.
    const bool reachable = state_.isReachable;
    runInBackground([backend = backend_, self = self_, reachable, this, done = std::move(done)]() mutable {
        std::optional<HelperRemoteDiagnostics> remote;
        if (reachable) remote = backend->fetchRemoteDiagnostics();
        // One reading serves both the list of missing files and the unit path in the report.
        const HelperUnitStatus unit = backend->unitStatus();
        QStringList missing = backend->missingArtifacts(unit);
        self.post([this, remote = std::move(remote), unit, missing = std::move(missing), done = std::move(done)] {
            // Filled on the GUI thread, where state_ may be read. The state may have changed since
            // the job was queued, so the report can say reachable and still have no remote
            // diagnostics.
            HelperDiagnosticsReport report;
            report.generatedAt = now_();
            report.appBundlePath = QCoreApplication::applicationFilePath();
            report.appBundleID = QString::fromLatin1(HelperConstants::clientBundleID);
            report.appVersion = QStringLiteral(QLM_APP_VERSION).isEmpty() ? QStringLiteral("\u2014") : QStringLiteral(QLM_APP_VERSION);
            report.expectedHelperVersion = expectedVersion();
            report.installedHelperVersion = state_.installedVersion;
            report.statusMessage = state_.statusMessage;
            report.daemonStatusLabel = state_.daemonStatusLabel;
            report.isInstalled = state_.isInstalled;
            report.isReachable = state_.isReachable;
            report.versionMismatch =
                HelperLifecycleStatus::versionMismatch(state_.isReachable, state_.installedVersion, expectedVersion());
            report.needsSystemApproval = needsSystemApproval();
            report.lastError = state_.lastError;
            report.helperToolPath = backend_->toolPath;
            // A unit without a known file is shown by its name instead of an empty path.
            report.serviceUnitPath =
                unit.unitFilePath.isEmpty() ? QString::fromLatin1(HelperConstants::socketUnitName) : unit.unitFilePath;
            report.missingInstallArtifacts = missing;
            report.remoteDiagnostics = remote;
            done(std::move(report));
        });
    });
}

// Uses nothing but the immutable backend, which is why any thread may call it. The answer goes to
// the caller alone; the published status stays as it was.
HelperClient::PingResult HelperClient::ping() const { return backend_->ping(); }

std::optional<HelperRemoteDiagnostics> HelperClient::fetchRemoteDiagnostics() const {
    return backend_->fetchRemoteDiagnostics();
}

namespace {

void logInvalidReply(HelperOperation operation, const ProcessIdentity &identity) {
    qCWarning(lcHelper).noquote() << QStringLiteral("The helper's reply to %1 for pid %2 could not be decoded")
                                         .arg(QLatin1String(helperOperationName(operation)))
                                         .arg(identity.pid);
}

// The shared path of the elevated queries: check the pid, exchange, tell failure from result,
// decode. Each stage that fails returns a state without a value.
template <class T, class Decode>
CapabilityResult<T> elevatedQuery(HelperClient &client, HelperOperation operation, const ProcessIdentity &identity,
                                  std::chrono::milliseconds timeout, Decode decode) {
    // A pid of 0 or less names no single process, so the answer is given without contacting the
    // helper.
    if (identity.pid <= 0) return {CapabilityState::terminated(), std::nullopt};
    const auto result = resultOf(client.exchangeShowingAuthorization(requestFor(operation, identity), timeout));
    // A failed exchange and an error reported by the helper both arrive as text and become the
    // same kind of error state.
    if (const auto *failure = std::get_if<QString>(&result)) return {CapabilityState::error(0, *failure), std::nullopt};
    auto decoded = decode(std::get<nlohmann::json>(result));
    if (!decoded) {
        logInvalidReply(operation, identity);
        return {CapabilityState::error(0, kInvalidResponse), std::nullopt};
    }
    return std::move(*decoded);
}

}  // namespace

// The five queries differ only in operation, result type and decoder, which must match one
// another; elevatedQuery() does the rest.
CapabilityResult<std::vector<FileDescriptorRow>> HelperClient::queryFiles(const ProcessIdentity &identity,
                                                                          std::chrono::milliseconds timeout) {
    return elevatedQuery<std::vector<FileDescriptorRow>>(*this, HelperOperation::queryFiles, identity,
                                                         timeout, HelperQueryCodec::decodeFiles);
}

CapabilityResult<std::vector<NetworkEndpointRow>> HelperClient::queryNetwork(const ProcessIdentity &identity,
                                                                             std::chrono::milliseconds timeout) {
    return elevatedQuery<std::vector<NetworkEndpointRow>>(*this, HelperOperation::queryNetwork, identity,
                                                          timeout, HelperQueryCodec::decodeNetwork);
}

CapabilityResult<ThreadInspection> HelperClient::queryThreads(const ProcessIdentity &identity,
                                                              std::chrono::milliseconds timeout) {
    return elevatedQuery<ThreadInspection>(*this, HelperOperation::queryThreads, identity, timeout,
                                           HelperQueryCodec::decodeThreads);
}

CapabilityResult<SecurityDetail> HelperClient::querySecurity(const ProcessIdentity &identity,
                                                             std::chrono::milliseconds timeout) {
    return elevatedQuery<SecurityDetail>(*this, HelperOperation::querySecurity, identity, timeout,
                                         HelperQueryCodec::decodeSecurity);
}

CapabilityResult<QString> HelperClient::queryArguments(const ProcessIdentity &identity,
                                                       std::chrono::milliseconds timeout) {
    return elevatedQuery<QString>(*this, HelperOperation::queryArguments, identity, timeout,
                                  HelperQueryCodec::decodeArguments);
}

ProcessControlOutcome HelperClient::sendProcessSignal(const ProcessIdentity &identity, ProcessControlSignalKind kind,
                                                      std::chrono::milliseconds timeout) {
    // To kill(), 0 and negative pids mean process groups or every process, so such a target is
    // refused before anything is sent.
    if (identity.pid <= 0) return ProcessControlOutcome::invalidTarget();
    const auto result = resultOf(exchangeShowingAuthorization(
        requestFor(HelperOperation::sendProcessSignal, identity, static_cast<int64_t>(rawValue(kind))), timeout));
    if (const auto *failure = std::get_if<QString>(&result)) return ProcessControlOutcome::failed(0, *failure);
    // The exchange can succeed while the signal did not; the decoded outcome is passed on as it
    // is, so the caller has to look inside it.
    if (auto outcome = ProcessControlCodec::decodeObject(std::get<nlohmann::json>(result))) return std::move(*outcome);
    logInvalidReply(HelperOperation::sendProcessSignal, identity);
    // An unreadable reply leaves open whether the signal was sent. It is reported as a failure, so
    // a caller should not take this as proof that the process was left alone.
    return ProcessControlOutcome::failed(0, kInvalidResponse);
}

}  // namespace quillmoor::core
