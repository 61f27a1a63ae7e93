// The live tree's rows: per-row histories recorded poll after poll, and children lists in the ranked order.
#include "Store/LiveRows.h"

#include "Tree/TreeStructure.h"

namespace quillmoor::core {

std::vector<double> LiveRows::historyOf(const MetricHistoryMap &histories, const ProcessIdentity &identity) {
    const auto it = histories.find(identity);
    return it == histories.end() ? std::vector<double>{} : it->second.values();
}

void LiveRows::recordHistories(const ProcessMap &polled, const SubtreeMetricsMap &metrics) {
    for (const auto &[identity, row] : polled) {
        const auto m = metrics.find(identity);
        const bool has = m != metrics.end();
        cpuHistory[identity].append(has ? m->second.treeCPU : row.cpuPercent);
        if (gpuMetricsAvailable) gpuHistory[identity].append(has ? m->second.treeGPU : row.gpuPercent);
        rssHistory[identity].append(static_cast<double>(has ? m->second.treeRSS : row.rssBytes));
    }
    for (MetricHistoryMap *histories : {&cpuHistory, &gpuHistory, &rssHistory}) {
        // Every history of a listed row was just appended to, so only a larger map holds ended ones.
        if (histories->size() <= polled.size() && histories != &gpuHistory) continue;
        std::erase_if(*histories, [&polled](const auto &entry) { return !polled.contains(entry.first); });
    }
}

void LiveRows::rebuildChildren(const ChildrenByPid *unsortedChildren) {
    const TreeStructure::RankMap rank = TreeStructure::rankMap(order);
    const auto byRank = [&rank](const IdentityList &list) { return TreeStructure::sortIdentitiesByRank(list, rank); };
    children = unsortedChildren ? TreeStructure::buildChildren(*unsortedChildren, byRank)
                                : TreeStructure::buildChildren(rows, byRank);
}

PidSet LiveRows::pids() const {
    PidSet result;
    result.reserve(rows->size());
    for (const auto &entry : rows) result.insert(entry.first.pid);
    return result;
}

}  // namespace quillmoor::core
