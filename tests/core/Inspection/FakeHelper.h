// A helper that answers from a script and counts what it was asked.
#pragma once

#include <atomic>
#include <mutex>
#include <vector>

#include "Helper/HelperElevatedQuerying.h"

namespace quillmoor::core::testing {

class FakeHelper final : public HelperElevatedQuerying {
public:
    // These two flags are only reported. The queries below answer whatever they say, so a caller
    // that fails to check them first shows up in calls.
    bool installed = true;
    bool reachable = true;
    // One state for all queries. Set it before the call it is meant for.
    CapabilityState answer = CapabilityState::available();
    std::atomic<int> calls{0};
    // Guards timeouts and identities, which are plain vectors; calls is atomic and is counted
    // outside the lock.
    std::mutex mutex;
    std::vector<std::chrono::milliseconds> timeouts;
    std::vector<ProcessIdentity> identities;

    bool isInstalled() const override { return installed; }
    bool isReachable() const override { return reachable; }
    HelperReachability reachabilitySnapshot() const override { return {installed, reachable}; }

    CapabilityResult<std::vector<FileDescriptorRow>> queryFiles(const ProcessIdentity &id, std::chrono::milliseconds t) override {
        return record(id, t, std::vector<FileDescriptorRow>{{3, QStringLiteral("file"), QStringLiteral("/helper/file")}});
    }
    CapabilityResult<std::vector<NetworkEndpointRow>> queryNetwork(const ProcessIdentity &id, std::chrono::milliseconds t) override {
        return record(id, t, std::vector<NetworkEndpointRow>{});
    }
    CapabilityResult<ThreadInspection> queryThreads(const ProcessIdentity &id, std::chrono::milliseconds t) override {
        return record(id, t, ThreadInspection{QStringLiteral("helper threads"), {}});
    }
    CapabilityResult<SecurityDetail> querySecurity(const ProcessIdentity &id, std::chrono::milliseconds t) override {
        SecurityDetail detail;
        // "signed" and arm64 differ from what the local double in the querier tests reports, so
        // the origin of a detail can be seen.
        detail.signingStatus = QStringLiteral("signed");
        detail.architecture = QStringLiteral("arm64");
        return record(id, t, detail);
    }
    CapabilityResult<QString> queryArguments(const ProcessIdentity &id, std::chrono::milliseconds t) override {
        return record(id, t, QStringLiteral("helper --args"));
    }
    ProcessControlOutcome sendProcessSignal(const ProcessIdentity &id, ProcessControlSignalKind,
                                            std::chrono::milliseconds t) override {
        // The 0 is only there to satisfy the template. The call is recorded like a query, but the
        // outcome is success whatever answer says.
        record(id, t, 0);
        return ProcessControlOutcome::success();
    }

private:
    // Each call goes through here. Both entries are added under one lock, so the same index in
    // timeouts and identities belongs to the same call.
    template <class T>
    CapabilityResult<T> record(const ProcessIdentity &id, std::chrono::milliseconds t, T data) {
        ++calls;
        std::lock_guard lock(mutex);
        timeouts.push_back(t);
        identities.push_back(id);
        // Data goes out only with an available state, whatever the caller passed in.
        if (answer.isAvailable()) return {answer, std::move(data)};
        return {answer, std::nullopt};
    }
};

// Status only: no elevated interface at all.
class StatusOnlyHelper final : public HelperServing {
public:
    // Both are true, so a caller that stays with its local answer does so because the elevated
    // interface is missing and not because the helper seems away.
    bool isInstalled() const override { return true; }
    bool isReachable() const override { return true; }
};

}  // namespace quillmoor::core::testing
