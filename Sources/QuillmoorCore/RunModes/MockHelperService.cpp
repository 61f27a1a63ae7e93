/*
 * Plays the helper from memory: flags, version, status text and canned answers are plain fields,
 * set by the constructor and setters and given back by the getters and queries. The methods that
 * touch these fields take the same mutex, so a test may change them while another thread asks.
 * Queries do not look at the flags, the process or the time limit; they return the canned answer
 * or, if none is set, an available default.
 */
#include "RunModes/MockHelperService.h"

namespace quillmoor::core {
namespace {

using Guard = std::lock_guard<std::mutex>;

// Reachable is tested first, so it wins even when installed is false. Only the constructor uses
// this; later flag changes leave the text as it is.
QString initialStatus(bool installed, bool reachable) {
    if (reachable) return QStringLiteral("Helper active");
    return installed ? QStringLiteral("Helper registered") : QStringLiteral("Helper not installed");
}

// Copies the canned answer through a reference to the field, so the caller must hold the lock
// until this returns. A canned refusal is passed on unchanged.
template <class T>
CapabilityResult<T> cannedOr(const std::optional<CapabilityResult<T>> &canned, T empty) {
    return canned ? *canned : CapabilityResult<T>{CapabilityState::available(), std::move(empty)};
}

}  // namespace

// The two flags are taken as given, without checking that they fit together. Only a reachable
// helper starts with a version.
MockHelperService::MockHelperService(bool installed, bool reachable)
    : installed_(installed),
      reachable_(reachable),
      installedVersion_(reachable ? std::optional(QStringLiteral("2")) : std::nullopt),
      statusMessage_(initialStatus(installed, reachable)) {}

bool MockHelperService::isInstalled() const {
    const Guard guard(lock_);
    return installed_;
}

bool MockHelperService::isReachable() const {
    const Guard guard(lock_);
    return reachable_;
}

// Reads both flags under one lock, so the pair belongs to one moment. Calling isInstalled and
// isReachable in turn could straddle an install.
HelperReachability MockHelperService::reachabilitySnapshot() const {
    const Guard guard(lock_);
    return {installed_, reachable_};
}

std::optional<QString> MockHelperService::installedVersion() const {
    const Guard guard(lock_);
    return installedVersion_;
}

QString MockHelperService::statusMessage() const {
    const Guard guard(lock_);
    return statusMessage_;
}

// Changes this flag alone; reachability, version and status text are set separately.
void MockHelperService::setInstalled(bool installed) {
    const Guard guard(lock_);
    installed_ = installed;
}

void MockHelperService::setReachable(bool reachable) {
    const Guard guard(lock_);
    reachable_ = reachable;
}

void MockHelperService::setInstalledVersion(std::optional<QString> version) {
    const Guard guard(lock_);
    installedVersion_ = std::move(version);
}

void MockHelperService::setStatusMessage(QString message) {
    const Guard guard(lock_);
    statusMessage_ = std::move(message);
}

// Sets the two flags only. Version and status text keep their values until their own setters are
// called.
std::optional<QString> MockHelperService::install() {
    const Guard guard(lock_);
    installed_ = true;
    reachable_ = true;
    return std::nullopt;
}

// Clears the version along with the flags. Canned answers stay, and queries go on returning them.
std::optional<QString> MockHelperService::uninstall() {
    const Guard guard(lock_);
    installed_ = false;
    reachable_ = false;
    installedVersion_.reset();
    return std::nullopt;
}

// An empty optional removes the canned answer, which brings queryFiles back to its empty list. The
// four setters below do the same for their queries.
void MockHelperService::setElevatedFiles(std::optional<CapabilityResult<std::vector<FileDescriptorRow>>> answer) {
    const Guard guard(lock_);
    elevatedFiles_ = std::move(answer);
}

void MockHelperService::setElevatedNetwork(std::optional<CapabilityResult<std::vector<NetworkEndpointRow>>> answer) {
    const Guard guard(lock_);
    elevatedNetwork_ = std::move(answer);
}

void MockHelperService::setElevatedThreads(std::optional<CapabilityResult<ThreadInspection>> answer) {
    const Guard guard(lock_);
    elevatedThreads_ = std::move(answer);
}

void MockHelperService::setElevatedSecurity(std::optional<CapabilityResult<SecurityDetail>> answer) {
    const Guard guard(lock_);
    elevatedSecurity_ = std::move(answer);
}

void MockHelperService::setElevatedArguments(std::optional<CapabilityResult<QString>> answer) {
    const Guard guard(lock_);
    elevatedArguments_ = std::move(answer);
}

CapabilityResult<std::vector<FileDescriptorRow>> MockHelperService::queryFiles(const ProcessIdentity &,
                                                                               std::chrono::milliseconds) {
    const Guard guard(lock_);
    return cannedOr(elevatedFiles_, std::vector<FileDescriptorRow>{});
}

CapabilityResult<std::vector<NetworkEndpointRow>> MockHelperService::queryNetwork(const ProcessIdentity &,
                                                                                  std::chrono::milliseconds) {
    const Guard guard(lock_);
    return cannedOr(elevatedNetwork_, std::vector<NetworkEndpointRow>{});
}

CapabilityResult<ThreadInspection> MockHelperService::queryThreads(const ProcessIdentity &, std::chrono::milliseconds) {
    const Guard guard(lock_);
    return cannedOr(elevatedThreads_, ThreadInspection{});
}

// The default is built before the lock is taken, which keeps the locked part short, and is dropped
// if a canned answer is set.
CapabilityResult<SecurityDetail> MockHelperService::querySecurity(const ProcessIdentity &, std::chrono::milliseconds) {
    SecurityDetail unknown;
    unknown.signingStatus = QStringLiteral("unknown");
    unknown.architecture = QStringLiteral("\u2014");
    const Guard guard(lock_);
    return cannedOr(elevatedSecurity_, std::move(unknown));
}

CapabilityResult<QString> MockHelperService::queryArguments(const ProcessIdentity &, std::chrono::milliseconds) {
    const Guard guard(lock_);
    return cannedOr(elevatedArguments_, QString());
}

// Reads no field and so needs no lock; the answer is success whether or not the helper counts as
// installed.
ProcessControlOutcome MockHelperService::sendProcessSignal(const ProcessIdentity &, ProcessControlSignalKind,
                                                           std::chrono::milliseconds) {
    return ProcessControlOutcome::success();
}

}  // namespace quillmoor::core
