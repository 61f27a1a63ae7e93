// The store's network figures as far as browsing and poll ingestion need them; the sampler's updates
// (applying sampled metrics, histories, pruning) join this file with the network sampler.
#include "Store/ProcessStore.h"

namespace quillmoor::core {

void ProcessStore::clearNetworkMetrics() {
    const Batch batch(*this);
    networkMetricsByIdentity_.clear();
    treeNetworkRatesByIdentity_.clear();
    networkThroughputStatus_ = NetworkThroughputStatus::disabled;
    networkThroughputDiagnostics_ = NetworkThroughputDiagnostics{QStringLiteral("lumenvale")};
    ++networkMetricsVersion_;
    subtreeMetricsCache_ = subtreeMetrics(liveProcessesByIdentity_);
    netReceiveHistoryByIdentity_.clear();
    netSendHistoryByIdentity_.clear();
    lastUpdateWasMetricOnly_ = true;
    lastUpdateWasOrderOnly_ = false;
}

// Taking the figures embedded in each poll's rows belongs to the network sampler's side of the store;
// until it lands, polls leave the network figures as they are.
void ProcessStore::syncEmbeddedNetworkMetrics(const ProcessMap &map) { (void)map; }

}  // namespace quillmoor::core
