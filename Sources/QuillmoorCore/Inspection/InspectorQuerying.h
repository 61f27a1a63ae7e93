// The inspector's five questions about one process row. Each call blocks its thread until it has an
// answer (the store runs them on workers), never throws, and says in the result's state why data is
// missing. Implementations are safe to call from several threads at once.
#pragma once

#include <vector>

#include "Inspection/CapabilityState.h"
#include "Inspection/FileDescriptorRow.h"
#include "Inspection/InspectorOverview.h"
#include "Inspection/NetworkEndpointRow.h"
#include "Inspection/SecurityDetail.h"
#include "Inspection/ThreadInspection.h"
#include "Model/ProcessSummary.h"

namespace quillmoor::core {

class InspectorQuerying {
public:
    virtual ~InspectorQuerying() = default;
    virtual CapabilityResult<InspectorOverview> fetchOverview(const ProcessSummary &summary,
                                                              const InspectorQueryContext &context) = 0;
    virtual CapabilityResult<std::vector<FileDescriptorRow>> fetchFiles(const ProcessSummary &summary) = 0;
    virtual CapabilityResult<std::vector<NetworkEndpointRow>> fetchNetwork(const ProcessSummary &summary) = 0;
    virtual CapabilityResult<SecurityDetail> fetchSecurity(const ProcessSummary &summary) = 0;
    virtual CapabilityResult<ThreadInspection> fetchThreads(const ProcessSummary &summary) = 0;
};

}  // namespace quillmoor::core
