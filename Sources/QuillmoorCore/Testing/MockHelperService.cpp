#include "Testing/MockHelperService.h"

namespace quillmoor::core {

MockHelperService::MockHelperService(bool installed, bool reachable)
    : installed_(installed), reachable_(reachable) {
    if (reachable) {
        installedVersion_ = QStringLiteral("2");
    }
    statusMessage_ = reachable   ? QStringLiteral("Helper active")
                     : installed ? QStringLiteral("Helper registered")
                                   : QStringLiteral("Helper not installed");
}

bool MockHelperService::isInstalled() const {
    std::lock_guard guard(lock_);
    return installed_;
}

bool MockHelperService::isReachable() const {
    std::lock_guard guard(lock_);
    return reachable_;
}

HelperReachability MockHelperService::reachabilitySnapshot() const {
    std::lock_guard guard(lock_);
    return {installed_, reachable_};
}

std::optional<QString> MockHelperService::installedVersion() const {
    std::lock_guard guard(lock_);
    return installedVersion_;
}

QString MockHelperService::statusMessage() const {
    std::lock_guard guard(lock_);
    return statusMessage_;
}

void MockHelperService::setInstalled(bool value) {
    std::lock_guard guard(lock_);
    installed_ = value;
}

void MockHelperService::setReachable(bool value) {
    std::lock_guard guard(lock_);
    reachable_ = value;
}

void MockHelperService::setInstalledVersion(std::optional<QString> value) {
    std::lock_guard guard(lock_);
    installedVersion_ = std::move(value);
}

void MockHelperService::setStatusMessage(QString value) {
    std::lock_guard guard(lock_);
    statusMessage_ = std::move(value);
}

void MockHelperService::setElevatedFiles(std::optional<CapabilityResult<std::vector<FileDescriptorRow>>> value) {
    std::lock_guard guard(lock_);
    elevatedFiles_ = std::move(value);
}

void MockHelperService::setElevatedNetwork(std::optional<CapabilityResult<std::vector<NetworkEndpointRow>>> value) {
    std::lock_guard guard(lock_);
    elevatedNetwork_ = std::move(value);
}

void MockHelperService::setElevatedThreads(std::optional<CapabilityResult<ThreadInspection>> value) {
    std::lock_guard guard(lock_);
    elevatedThreads_ = std::move(value);
}

void MockHelperService::setElevatedSecurity(std::optional<CapabilityResult<SecurityDetail>> value) {
    std::lock_guard guard(lock_);
    elevatedSecurity_ = std::move(value);
}

void MockHelperService::setElevatedArguments(std::optional<CapabilityResult<QString>> value) {
    std::lock_guard guard(lock_);
    elevatedArguments_ = std::move(value);
}

void MockHelperService::install() {
    std::lock_guard guard(lock_);
    installed_ = true;
    reachable_ = true;
}

void MockHelperService::uninstall() {
    std::lock_guard guard(lock_);
    installed_ = false;
    reachable_ = false;
    installedVersion_.reset();
}

CapabilityResult<std::vector<FileDescriptorRow>> MockHelperService::queryFiles(const ProcessIdentity &,
                                                                               std::chrono::milliseconds) {
    std::lock_guard guard(lock_);
    return elevatedFiles_.value_or(
        CapabilityResult<std::vector<FileDescriptorRow>>{CapabilityState::available(), std::vector<FileDescriptorRow>{}});
}

CapabilityResult<std::vector<NetworkEndpointRow>> MockHelperService::queryNetwork(const ProcessIdentity &,
                                                                                  std::chrono::milliseconds) {
    std::lock_guard guard(lock_);
    return elevatedNetwork_.value_or(CapabilityResult<std::vector<NetworkEndpointRow>>{
        CapabilityState::available(), std::vector<NetworkEndpointRow>{}});
}

CapabilityResult<ThreadInspection> MockHelperService::queryThreads(const ProcessIdentity &, std::chrono::milliseconds) {
    std::lock_guard guard(lock_);
    return elevatedThreads_.value_or(CapabilityResult<ThreadInspection>{CapabilityState::available(), ThreadInspection{}});
}

CapabilityResult<SecurityDetail> MockHelperService::querySecurity(const ProcessIdentity &, std::chrono::milliseconds) {
    std::lock_guard guard(lock_);
    if (elevatedSecurity_) {
        return *elevatedSecurity_;
    }
    SecurityDetail detail;
    detail.signingStatus = QStringLiteral("unknown");
    detail.architecture = QStringLiteral("\u2014");
    return {CapabilityState::available(), std::move(detail)};
}

CapabilityResult<QString> MockHelperService::queryArguments(const ProcessIdentity &, std::chrono::milliseconds) {
    std::lock_guard guard(lock_);
    return elevatedArguments_.value_or(CapabilityResult<QString>{CapabilityState::available(), QString()});
}

ProcessControlOutcome MockHelperService::sendProcessSignal(const ProcessIdentity &, ProcessControlSignalKind,
                                                           std::chrono::milliseconds) {
    return ProcessControlOutcome::success();
}

}  // namespace quillmoor::core
