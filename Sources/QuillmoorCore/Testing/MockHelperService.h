// Plays the helper client in the interface-test modes: fixed installed and reachable flags, empty
// answers to the elevated queries and a signal request that succeeds without sending anything.
#pragma once

#include "Helper/HelperElevatedQuerying.h"

namespace quillmoor::core {

class MockHelperService final : public HelperElevatedQuerying {
public:
    MockHelperService(bool installed, bool reachable) : installed_(installed), reachable_(reachable) {}

    bool isInstalled() const override { return installed_; }
    bool isReachable() const override { return reachable_; }
    HelperReachability reachabilitySnapshot() const override { return {installed_, reachable_}; }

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
    // Fixed at construction, so calls from the inspector's workers need no lock.
    const bool installed_;
    const bool reachable_;
};

}  // namespace quillmoor::core
