/*
 * Gives the same answers for whatever process is asked about. The constructor picks the overview
 * and files answers, which tests may replace through the public fields; the other three are built
 * anew on each call and report available even when the mock was made to need the helper.
 */
#include "Testing/MockInspectorQuerier.h"

namespace quillmoor::core {

MockInspectorQuerier::MockInspectorQuerier(bool needsHelper) : helperRequired(needsHelper) {
    if (needsHelper) {
        // A state that needs the helper comes with no value, while an available one below carries
        // a value, even if it is an empty list.
        overviewResult = {CapabilityState::helperRequired(QStringLiteral("test")), std::nullopt};
        filesResult = {CapabilityState::helperRequired(QStringLiteral("test")), std::nullopt};
    } else {
        overviewResult = {CapabilityState::available(), placeholderOverview()};
        filesResult = {CapabilityState::available(), std::vector<FileDescriptorRow>{}};
    }
}

InspectorOverview MockInspectorQuerier::placeholderOverview() {
    // An em dash; the figures not set here keep their defaults.
    const QString dash = QStringLiteral("\u2014");
    InspectorOverview overview;
    overview.processName = dash;
    overview.executablePath = dash;
    overview.userName = dash;
    overview.status = dash;
    overview.startTime = dash;
    overview.architecture = dash;
    overview.commandLine = InspectorFieldAccess::value(dash);
    return overview;
}

CapabilityResult<InspectorOverview> MockInspectorQuerier::fetchOverview(const ProcessSummary &,
                                                                        const InspectorQueryContext &) {
    // Read without a lock, as filesResult is, so a test sets both before other threads start to
    // fetch.
    return overviewResult;
}

CapabilityResult<std::vector<FileDescriptorRow>> MockInspectorQuerier::fetchFiles(const ProcessSummary &) {
    return filesResult;
}

CapabilityResult<std::vector<NetworkEndpointRow>> MockInspectorQuerier::fetchNetwork(const ProcessSummary &) {
    // Available with no rows: the request succeeded and found no endpoints.
    return {CapabilityState::available(), std::vector<NetworkEndpointRow>{}};
}

CapabilityResult<SecurityDetail> MockInspectorQuerier::fetchSecurity(const ProcessSummary &) {
    SecurityDetail detail;
    // Made-up values, which tests can compare against literally.
    detail.signingStatus = QStringLiteral("valid");
    detail.teamID = QStringLiteral("TEAM");
    detail.bundleID = QStringLiteral("org.example.tool");
    detail.hardenedRuntime = true;
    detail.architecture = QStringLiteral("arm64");
    return {CapabilityState::available(), std::move(detail)};
}

CapabilityResult<ThreadInspection> MockInspectorQuerier::fetchThreads(const ProcessSummary &) {
    return {CapabilityState::available(), ThreadInspection{}};
}

}  // namespace quillmoor::core
