/*
 * Answers inspector queries with placeholders built from the process summary. openToUser() decides
 * between an empty list and a refusal for files and threads, while network and security are always
 * available. The overview depends on the row's state instead, and security is the one query that
 * goes through the signing reader.
 */
#include "Inspection/DefaultInspectorQuerier.h"

#include "Helper/HelperElevatedQuerying.h"
#include "Inspection/ProcessExecutableReveal.h"
#include "Inspection/ProcessLookupService.h"

namespace quillmoor::core {
namespace {
const QString kDash = QStringLiteral("\u2014");
}

// Processes of any uid but 0 are open; those of uid 0 only while the helper is installed. Without
// a helper object, uid 1000 gives true and uid 0 false.
bool DefaultInspectorQuerier::openToUser(const ProcessSummary &summary) const {
    // The thread-safe snapshot when the helper object offers one, its plain flag otherwise.
    bool installed = false;
    if (auto elevated = std::dynamic_pointer_cast<HelperElevatedQuerying>(helper_)) {
        installed = elevated->reachabilitySnapshot().isInstalled;
    } else if (helper_) {
        installed = helper_->isInstalled();
    }
    return summary.uid != 0 || installed;
}

CapabilityResult<InspectorOverview> DefaultInspectorQuerier::fetchOverview(const ProcessSummary &summary,
                                                                           const InspectorQueryContext &context) {
    // A row already known to be dead gets no overview, only the terminated state.
    if (context.rowPresentation == RowPresentationState::staleDead) {
        return {CapabilityState::terminated(), std::nullopt};
    }
    InspectorOverview overview = InspectorOverview::from(summary, context.childCount);
    ProcessExecutablePath::fillPlaceholder(overview.executablePath, summary.identity.pid);
    overview = InspectorOverviewBuilder::patchMetrics(overview, summary, context.childCount, std::nullopt);
    // Set last, so the dash replaces whatever command line the earlier steps produced.
    overview.commandLine = InspectorFieldAccess::value(kDash);
    return {CapabilityState::available(), std::move(overview)};
}

// An empty list with the available state means there is nothing to show; a refusal carries no data
// at all.
CapabilityResult<std::vector<FileDescriptorRow>> DefaultInspectorQuerier::fetchFiles(const ProcessSummary &summary) {
    if (openToUser(summary)) {
        return {CapabilityState::available(), std::vector<FileDescriptorRow>{}};
    }
    return {CapabilityState::helperRequired(QStringLiteral("protected process")), std::nullopt};
}

CapabilityResult<std::vector<NetworkEndpointRow>> DefaultInspectorQuerier::fetchNetwork(const ProcessSummary &) {
    return {CapabilityState::available(), std::vector<NetworkEndpointRow>{}};
}

CapabilityResult<SecurityDetail> DefaultInspectorQuerier::fetchSecurity(const ProcessSummary &summary) {
    SecurityDetail detail;
    detail.signingStatus = QStringLiteral("unknown");
    // Filled before enrich(), which leaves non-empty members alone, so a bundle identifier found
    // here is kept.
    detail.bundleID = ProcessBundleResolver::bundleIdentifier(summary).value_or(QString());
    detail.architecture = kDash;
    // No pid is passed, so the lookup goes by the path with the default pid of 0.
    signing_.enrich(summary.executablePath, detail);
    return {CapabilityState::available(), std::move(detail)};
}

CapabilityResult<ThreadInspection> DefaultInspectorQuerier::fetchThreads(const ProcessSummary &summary) {
    if (openToUser(summary)) {
        return {CapabilityState::available(), ThreadInspection{}};
    }
    // The same condition as for files, but reported as restricted rather than as needing the
    // helper.
    return {CapabilityState::restricted(QStringLiteral("kernel restriction")), std::nullopt};
}

}  // namespace quillmoor::core
