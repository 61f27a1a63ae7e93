#include "Inspection/EngineInspectorQuerier.h"

#include "Inspection/ProcessExecutableReveal.h"

namespace quillmoor::core {
namespace {

const QString kDash = QStringLiteral("\u2014");

template <class T>
CapabilityResult<T> terminatedResult() {
    return {CapabilityState::terminated(), std::nullopt};
}

}  // namespace

EngineInspectorQuerier::EngineInspectorQuerier(std::shared_ptr<HelperServing> helper, const LocalDetailQuerying &local,
                                               const CodeSigningReader &signing, QString procRoot)
    : helper_(std::move(helper)),
      elevated_(std::dynamic_pointer_cast<HelperElevatedQuerying>(helper_)),
      local_(local),
      signing_(signing),
      procRoot_(std::move(procRoot)) {}

CapabilityResult<std::vector<FileDescriptorRow>> EngineInspectorQuerier::fetchFiles(const ProcessSummary &summary) {
    if (summary.identity.pid <= 0) {
        return terminatedResult<std::vector<FileDescriptorRow>>();
    }
    return preferElevated(local_.queryFiles(summary.identity.pid), [&](HelperElevatedQuerying &helper) {
        return helper.queryFiles(summary.identity, kHelperCallTimeout);
    });
}

CapabilityResult<std::vector<NetworkEndpointRow>> EngineInspectorQuerier::fetchNetwork(const ProcessSummary &summary) {
    if (summary.identity.pid <= 0) {
        return terminatedResult<std::vector<NetworkEndpointRow>>();
    }
    return preferElevated(local_.queryNetwork(summary.identity.pid), [&](HelperElevatedQuerying &helper) {
        return helper.queryNetwork(summary.identity, kHelperCallTimeout);
    });
}

CapabilityResult<ThreadInspection> EngineInspectorQuerier::fetchThreads(const ProcessSummary &summary) {
    if (summary.identity.pid <= 0) {
        return terminatedResult<ThreadInspection>();
    }
    return preferElevated(local_.queryThreads(summary.identity.pid), [&](HelperElevatedQuerying &helper) {
        return helper.queryThreads(summary.identity, kHelperCallTimeout);
    });
}

CapabilityResult<SecurityDetail> EngineInspectorQuerier::securityResult(const ProcessSummary &summary) const {
    return preferElevated(local_.querySecurity(summary.identity.pid), [&](HelperElevatedQuerying &helper) {
        return helper.querySecurity(summary.identity, kHelperCallTimeout);
    });
}

CapabilityResult<SecurityDetail> EngineInspectorQuerier::fetchSecurity(const ProcessSummary &summary) {
    if (summary.identity.pid <= 0) {
        return terminatedResult<SecurityDetail>();
    }
    CapabilityResult<SecurityDetail> result = securityResult(summary);
    if (result.state.isAvailable() && result.data) {
        signing_.enrich(summary.executablePath, *result.data, summary.identity.pid);
    }
    return result;
}

CapabilityResult<InspectorOverview> EngineInspectorQuerier::fetchOverview(const ProcessSummary &summary,
                                                                          const InspectorQueryContext &context) {
    if (context.rowPresentation == RowPresentationState::staleDead || summary.identity.pid <= 0) {
        return terminatedResult<InspectorOverview>();
    }
    // Both local queries first, then the helper for each in turn: its calls never overlap.
    const int32_t pid = summary.identity.pid;
    CapabilityResult<SecurityDetail> localSecurity = local_.querySecurity(pid);
    CapabilityResult<QString> localArguments = local_.queryArguments(pid);
    const CapabilityResult<SecurityDetail> security =
        preferElevated(std::move(localSecurity), [&](HelperElevatedQuerying &helper) {
            return helper.querySecurity(summary.identity, kHelperCallTimeout);
        });
    const CapabilityResult<QString> arguments = preferElevated(std::move(localArguments), [&](HelperElevatedQuerying &helper) {
        return helper.queryArguments(summary.identity, kHelperCallTimeout);
    });
    if (security.state.kind() == CapabilityState::Kind::terminated) {
        return terminatedResult<InspectorOverview>();
    }
    InspectorOverview overview = InspectorOverview::from(summary, context.childCount);
    ProcessExecutablePath::fillPlaceholder(overview.executablePath, pid, procRoot_);
    std::optional<CapabilityResult<SecurityDetail>> usable;
    if (security.state.isAvailable()) {
        usable = security;
    }
    overview = InspectorOverviewBuilder::patchMetrics(overview, summary, context.childCount, usable);
    overview.commandLine = InspectorOverviewBuilder::mergeCommandLine(arguments, std::nullopt);
    return {CapabilityState::available(), std::move(overview)};
}

}  // namespace quillmoor::core
