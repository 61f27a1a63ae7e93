/*
 * Answers each inspector question from the local source first, addressed by pid, and turns to the
 * elevated helper, addressed by full identity, when the local answer is gated. Because a pid can
 * be reused, local reads sit between two checks that it still names the chosen process, and a
 * mismatch turns the answer into terminated. The single-topic fetches go through askLocal and then
 * preferElevated; the overview makes its local reads under one shared pair of checks and merges
 * the answers. The fetches change no member, so nothing carries over from one call to the next.
 */
#include "Inspection/EngineInspectorQuerier.h"

#include "Inspection/ProcessExecutableReveal.h"

namespace quillmoor::core {
namespace {

const QString kDash = QStringLiteral("\u2014");

// There is no argument to deduce T from, so callers name it; the data is left empty, never a
// default record.
template <class T>
CapabilityResult<T> terminatedResult() {
    return {CapabilityState::terminated(), std::nullopt};
}

}  // namespace

// The cast reads helper_, not the moved-from parameter, so helper_ must stay declared before
// elevated_. A null helper, or one without the elevated interface, leaves elevated_ null, and
// local answers then stand. local_ and signing_ are references, so both objects must outlive this
// querier.
EngineInspectorQuerier::EngineInspectorQuerier(std::shared_ptr<HelperServing> helper, const LocalDetailQuerying &local,
                                               const CodeSigningReader &signing, QString procRoot,
                                               ProcessStartTimeReader startTimes)
    : helper_(std::move(helper)),
      elevated_(std::dynamic_pointer_cast<HelperElevatedQuerying>(helper_)),
      local_(local),
      signing_(signing),
      procRoot_(std::move(procRoot)),
      startTimes_(std::move(startTimes)) {}

template <class T>
CapabilityResult<T> EngineInspectorQuerier::askLocal(const ProcessIdentity &identity, LocalQuery<T> query) const {
    if (!stillNames(identity)) {
        return terminatedResult<T>();
    }
    // The query receives the bare pid and cannot tell a reused one by itself, which is why the
    // identity is checked on both sides of it.
    CapabilityResult<T> result = (local_.*query)(identity.pid);
    // The pid may have been taken while the query ran; then the answer is about somebody else.
    if (!stillNames(identity)) {
        return terminatedResult<T>();
    }
    return result;
}

CapabilityResult<std::vector<FileDescriptorRow>> EngineInspectorQuerier::fetchFiles(const ProcessSummary &summary) {
    if (summary.identity.pid <= 0) {
        return terminatedResult<std::vector<FileDescriptorRow>>();
    }
    auto local = askLocal(summary.identity, &LocalDetailQuerying::queryFiles);
    // A terminated local answer is not gated, so it comes back unchanged and the helper is not
    // asked about a process that has gone. The lambda may capture by reference because it runs, if
    // at all, before preferElevated returns.
    return preferElevated(std::move(local), [&](HelperElevatedQuerying &helper) {
        return helper.queryFiles(summary.identity, kHelperCallTimeout);
    });
}

CapabilityResult<std::vector<NetworkEndpointRow>> EngineInspectorQuerier::fetchNetwork(const ProcessSummary &summary) {
    if (summary.identity.pid <= 0) {
        return terminatedResult<std::vector<NetworkEndpointRow>>();
    }
    auto local = askLocal(summary.identity, &LocalDetailQuerying::queryNetwork);
    return preferElevated(std::move(local), [&](HelperElevatedQuerying &helper) {
        return helper.queryNetwork(summary.identity, kHelperCallTimeout);
    });
}

CapabilityResult<ThreadInspection> EngineInspectorQuerier::fetchThreads(const ProcessSummary &summary) {
    if (summary.identity.pid <= 0) {
        return terminatedResult<ThreadInspection>();
    }
    auto local = askLocal(summary.identity, &LocalDetailQuerying::queryThreads);
    return preferElevated(std::move(local), [&](HelperElevatedQuerying &helper) {
        return helper.queryThreads(summary.identity, kHelperCallTimeout);
    });
}

// Does no pid range check and no signing step; fetchSecurity does the first before calling and the
// second on what comes back.
CapabilityResult<SecurityDetail> EngineInspectorQuerier::securityResult(const ProcessSummary &summary) const {
    auto local = askLocal(summary.identity, &LocalDetailQuerying::querySecurity);
    return preferElevated(std::move(local), [&](HelperElevatedQuerying &helper) {
        return helper.querySecurity(summary.identity, kHelperCallTimeout);
    });
}

CapabilityResult<SecurityDetail> EngineInspectorQuerier::fetchSecurity(const ProcessSummary &summary) {
    if (summary.identity.pid <= 0) {
        return terminatedResult<SecurityDetail>();
    }
    CapabilityResult<SecurityDetail> result = securityResult(summary);
    // A gated or failed answer is returned as it is: there is no record for the signing reader to
    // add to.
    if (result.state.isAvailable() && result.data) {
        signing_.enrich(summary.executablePath, *result.data, summary.identity.pid);
        // The package was read by pid; if it was taken meanwhile, it is somebody else's.
        if (!stillNames(summary.identity)) {
            return terminatedResult<SecurityDetail>();
        }
    }
    return result;
}

CapabilityResult<InspectorOverview> EngineInspectorQuerier::fetchOverview(const ProcessSummary &summary,
                                                                          const InspectorQueryContext &context) {
    // A row already shown as dead is not queried, even if its pid is in use again.
    if (context.rowPresentation == RowPresentationState::staleDead || summary.identity.pid <= 0) {
        return terminatedResult<InspectorOverview>();
    }
    // Both local queries first, then the helper for each in turn: its calls never overlap.
    const int32_t pid = summary.identity.pid;
    if (!stillNames(summary.identity)) {
        return terminatedResult<InspectorOverview>();
    }
    // Called directly rather than through askLocal: the check above and the one below enclose both
    // queries and the path lookup, so the three are known to describe one process.
    CapabilityResult<SecurityDetail> localSecurity = local_.querySecurity(pid);
    CapabilityResult<QString> localArguments = local_.queryArguments(pid);
    InspectorOverview overview = InspectorOverview::from(summary, context.childCount);
    ProcessExecutablePath::fillPlaceholder(overview.executablePath, pid, procRoot_);
    // All three were read by pid; if it was taken meanwhile, they describe another process.
    if (!stillNames(summary.identity)) {
        return terminatedResult<InspectorOverview>();
    }
    const CapabilityResult<SecurityDetail> security =
        preferElevated(std::move(localSecurity), [&](HelperElevatedQuerying &helper) {
            return helper.querySecurity(summary.identity, kHelperCallTimeout);
        });
    const CapabilityResult<QString> arguments = preferElevated(std::move(localArguments), [&](HelperElevatedQuerying &helper) {
        return helper.queryArguments(summary.identity, kHelperCallTimeout);
    });
    // Only a terminated security answer ends the whole overview. A restricted one still leaves the
    // row's figures worth showing, and terminated arguments merely become a dash in the command
    // line.
    if (security.state.kind() == CapabilityState::Kind::terminated) {
        return terminatedResult<InspectorOverview>();
    }
    // Stays empty for an answer that is not available, so patchMetrics falls back on the row's
    // emulation flag.
    std::optional<CapabilityResult<SecurityDetail>> usable;
    if (security.state.isAvailable()) {
        usable = security;
    }
    overview = InspectorOverviewBuilder::patchMetrics(overview, summary, context.childCount, usable);
    overview.commandLine = InspectorOverviewBuilder::mergeCommandLine(arguments, std::nullopt);
    return {CapabilityState::available(), std::move(overview)};
}

}  // namespace quillmoor::core
