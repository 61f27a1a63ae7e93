// Plays the helper client in tests: settable status, canned answers for the elevated queries and a
// signal request that always succeeds without sending anything. Status texts are plain English.
#pragma once

#include <mutex>
#include <optional>

#include "Helper/HelperElevatedQuerying.h"

namespace quillmoor::core {

class MockHelperService final : public HelperElevatedQuerying {
public:
    MockHelperService(bool installed, bool reachable);

    bool isInstalled() const override;
    bool isReachable() const override;
    HelperReachability reachabilitySnapshot() const override;
    std::optional<QString> installedVersion() const;
    QString statusMessage() const;

    void setInstalled(bool value);
    void setReachable(bool value);
    void setInstalledVersion(std::optional<QString> value);
    void setStatusMessage(QString value);

    // Unset: the query's default answer (available, empty).
    void setElevatedFiles(std::optional<CapabilityResult<std::vector<FileDescriptorRow>>> value);
    void setElevatedNetwork(std::optional<CapabilityResult<std::vector<NetworkEndpointRow>>> value);
    void setElevatedThreads(std::optional<CapabilityResult<ThreadInspection>> value);
    void setElevatedSecurity(std::optional<CapabilityResult<SecurityDetail>> value);
    void setElevatedArguments(std::optional<CapabilityResult<QString>> value);

    // Changes nothing.
    void refreshStatus() {}
    // Installed and reachable; version and status text stay as they were.
    void install();
    // Neither installed nor reachable, no version; the status text stays.
    void uninstall();

    CapabilityResult<std::vector<FileDescriptorRow>> queryFiles(const ProcessIdentity &identity,
                                                                std::chrono::milliseconds timeout) override;
    CapabilityResult<std::vector<NetworkEndpointRow>> queryNetwork(const ProcessIdentity &identity,
                                                                   std::chrono::milliseconds timeout) override;
    CapabilityResult<ThreadInspection> queryThreads(const ProcessIdentity &identity,
                                                    std::chrono::milliseconds timeout) override;
    CapabilityResult<SecurityDetail> querySecurity(const ProcessIdentity &identity,
                                                   std::chrono::milliseconds timeout) override;
    CapabilityResult<QString> queryArguments(const ProcessIdentity &identity, std::chrono::milliseconds timeout) override;
    ProcessControlOutcome sendProcessSignal(const ProcessIdentity &identity, ProcessControlSignalKind kind,
                                            std::chrono::milliseconds timeout) override;

private:
    mutable std::mutex lock_;  // queries may come from the inspector's workers
    bool installed_;
    bool reachable_;
    std::optional<QString> installedVersion_;
    QString statusMessage_;
    std::optional<CapabilityResult<std::vector<FileDescriptorRow>>> elevatedFiles_;
    std::optional<CapabilityResult<std::vector<NetworkEndpointRow>>> elevatedNetwork_;
    std::optional<CapabilityResult<ThreadInspection>> elevatedThreads_;
    std::optional<CapabilityResult<SecurityDetail>> elevatedSecurity_;
    std::optional<CapabilityResult<QString>> elevatedArguments_;
};

}  // namespace quillmoor::core
