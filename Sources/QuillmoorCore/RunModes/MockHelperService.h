// Plays the helper client in the interface-test modes and in tests: settable installed and reachable
// flags, version and status text, canned answers to the elevated queries (empty ones when none is set),
// install and uninstall that change the flags (or fail with a set text), and a signal request that
// succeeds without sending anything. Every member may be read and set from any thread.
#pragma once

#include <QString>

#include <mutex>
#include <optional>

#include "Helper/HelperElevatedQuerying.h"

namespace quillmoor::core {

class MockHelperService final : public HelperElevatedQuerying {
public:
    // Version "2" while reachable; the status text follows the flags: "Helper active", "Helper registered"
    // or "Helper not installed".
    MockHelperService(bool installed, bool reachable);

    bool isInstalled() const override;
    bool isReachable() const override;
    HelperReachability reachabilitySnapshot() const override;
    std::optional<QString> installedVersion() const;
    QString statusMessage() const;

    void setInstalled(bool installed);
    void setReachable(bool reachable);
    void setInstalledVersion(std::optional<QString> version);
    void setStatusMessage(QString message);

    // Changes nothing: the flags are whatever the test set.
    void refreshStatus() {}
    // Installed and reachable afterwards, version and status text as they were; never fails.
    std::optional<QString> install();
    // Neither installed nor reachable afterwards and no version; the status text stays; never fails.
    std::optional<QString> uninstall();

    // Canned elevated answers; none: the empty answer.
    void setElevatedFiles(std::optional<CapabilityResult<std::vector<FileDescriptorRow>>> answer);
    void setElevatedNetwork(std::optional<CapabilityResult<std::vector<NetworkEndpointRow>>> answer);
    void setElevatedThreads(std::optional<CapabilityResult<ThreadInspection>> answer);
    void setElevatedSecurity(std::optional<CapabilityResult<SecurityDetail>> answer);
    void setElevatedArguments(std::optional<CapabilityResult<QString>> answer);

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
    // The inspector's workers ask while a test may set: one lock over all of it, never held while calling out.
    mutable std::mutex lock_;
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
