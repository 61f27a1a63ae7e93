// The production querier: the native library first, in this program's own rights; the privileged
// helper only when that answer is restricted or needs the helper and the helper answers, and then
// its answer as it comes. Security results are completed by the signing reader here, whoever read them.
// Local answers are read by pid, so each is kept only while the pid still names the chosen process.
#pragma once

#include <memory>

#include "Helper/HelperElevatedQuerying.h"
#include "Helper/HelperServing.h"
#include "Inspection/CodeSigningReader.h"
#include "Inspection/InspectorQuerying.h"
#include "Inspection/LocalDetailQuerying.h"
#include "Inspection/ProcessStartTimeReader.h"

namespace quillmoor::core {

class EngineInspectorQuerier final : public InspectorQuerying {
public:
    // The helper is asked through its elevated interface when it offers one.
    explicit EngineInspectorQuerier(std::shared_ptr<HelperServing> helper,
                                    const LocalDetailQuerying &local = LocalDetailQuerying::native(),
                                    const CodeSigningReader &signing = CodeSigningReader::system(),
                                    QString procRoot = QStringLiteral("/proc"),
                                    ProcessStartTimeReader startTimes = ProcessStartTime::readLive);

    CapabilityResult<InspectorOverview> fetchOverview(const ProcessSummary &summary,
                                                      const InspectorQueryContext &context) override;
    CapabilityResult<std::vector<FileDescriptorRow>> fetchFiles(const ProcessSummary &summary) override;
    CapabilityResult<std::vector<NetworkEndpointRow>> fetchNetwork(const ProcessSummary &summary) override;
    CapabilityResult<SecurityDetail> fetchSecurity(const ProcessSummary &summary) override;
    CapabilityResult<ThreadInspection> fetchThreads(const ProcessSummary &summary) override;

    static bool prefersElevatedPath(const CapabilityState &state) {
        return state.kind() == CapabilityState::Kind::restricted || state.kind() == CapabilityState::Kind::helperRequired;
    }

private:
    // The local answer, or the helper's in its place when the local one is gated and the helper answers.
    template <class T, class Call>
    CapabilityResult<T> preferElevated(CapabilityResult<T> local, Call elevatedCall) const {
        if (!prefersElevatedPath(local.state) || !elevated_ || !elevated_->reachabilitySnapshot().isReachable) {
            return local;
        }
        return elevatedCall(*elevated_);
    }
    template <class T>
    using LocalQuery = CapabilityResult<T> (LocalDetailQuerying::*)(int32_t) const;
    // The local bridge's answer about identity.pid, or terminated when the pid belongs to another
    // process before or after the query.
    template <class T>
    CapabilityResult<T> askLocal(const ProcessIdentity &identity, LocalQuery<T> query) const;
    bool stillNames(const ProcessIdentity &identity) const {
        return ProcessStartTime::stillNames(startTimes_, identity);
    }
    CapabilityResult<SecurityDetail> securityResult(const ProcessSummary &summary) const;

    std::shared_ptr<HelperServing> helper_;
    std::shared_ptr<HelperElevatedQuerying> elevated_;
    const LocalDetailQuerying &local_;
    const CodeSigningReader &signing_;
    QString procRoot_;
    ProcessStartTimeReader startTimes_;
};

}  // namespace quillmoor::core
