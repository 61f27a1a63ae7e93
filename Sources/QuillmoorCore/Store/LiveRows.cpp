// The live tree's rows: taken from each poll (moved, never copied), ranked with hysteresis, patched in place
// while frozen, with per-row histories recorded poll after poll and children lists in the ranked order.
#include "Store/LiveRows.h"

#include <algorithm>

#include "Store/PidIndex.h"
#include "Tree/MetricSortHysteresis.h"
#include "Tree/TreeStructure.h"

namespace quillmoor::core {

// Holds the live process tree between polls and applies each poll to it. When a poll replaces the
// rows, keyedFrom turns its list into a map, replaceRows installs the map and returns unsorted
// children lists, rank derives order_ from them, and rebuildChildren sorts the lists by order_, so
// rank has to come before rebuildChildren. The patching methods change rows_ or children_, not
// both, and leave the other to the caller. Histories grow beside these, one sample per polled row
// and recordHistories call.
std::vector<double> LiveRows::historyOf(const MetricHistoryMap &histories, const ProcessIdentity &identity) {
    const auto it = histories.find(identity);
    return it == histories.end() ? std::vector<double>{} : it->second.values();
}

// `rows` is this function's own vector, so keyedFrom may empty it without touching the caller's.
SharedProcessMap LiveRows::keyed(std::vector<ProcessSummary> rows) { return keyedFrom(rows); }

SharedProcessMap LiveRows::keyedFrom(std::vector<ProcessSummary> &rows, IdentityList *zombies) {
    SharedProcessMap polled;
    ProcessMap &map = polled.mutate();
    map.reserve(rows.size());
    for (ProcessSummary &row : rows) {
        // A copy, so the key does not refer into the row that the same call moves from.
        const ProcessIdentity identity = row.identity;
        // Read before the move below. The list gets one entry per zombie row, so an identity
        // listed twice appears twice here but once in the map.
        if (zombies && row.status == ProcessStatus::zombie) zombies->push_back(identity);
        map.insert_or_assign(identity, std::move(row));
    }
    rows.clear();
    return polled;
}

bool LiveRows::beginPoll(uint64_t version) {
    version_ = version;
    ++pollCount_;
    // The error outlasts repeated failures: after two failures and two good polls, only the first
    // good poll returns true.
    if (!lastPollError_) return false;
    lastPollError_.reset();
    return true;
}

bool LiveRows::recordPollError(const QString &description) {
    // An empty optional equals no string, so the first error after a good poll counts as new even
    // if its description is empty.
    if (lastPollError_ == description) return false;
    lastPollError_ = description;
    return true;
}

ChildrenByPid LiveRows::replaceRows(SharedProcessMap polled, HolderByPid *sharedPidHolders) {
    // From here until rank and rebuildChildren have run, order_ and children_ still describe the
    // previous rows.
    rows_ = std::move(polled);
    // The children lists are walked for the totals, the hysteresis and the sorted lists: built once.
    return TreeStructure::buildUnsortedChildren(rows_, sharedPidHolders);
}

void LiveRows::rank(const IdentityList &semantic, const SubtreeMetricsMap &metrics, TreeSortMode mode,
                    TreeSortDirection direction, const ChildrenByPid &unsortedChildren) {
    // The old order_ goes in as the order to hold on to and is then replaced by the result, so
    // rows_ must already be the new ones.
    order_ = MetricSortHysteresis::presentationOrder(semantic, order_, rows_, metrics, mode, direction,
                                                     unsortedChildren);
}

void LiveRows::rebuildChildren(const ChildrenByPid *unsortedChildren) {
    // Built once for all the lists. byRank holds it by reference, so it must stay in scope until
    // buildChildren returns.
    const TreeStructure::RankMap rank = TreeStructure::rankMap(order_);
    const auto byRank = [&rank](const IdentityList &list) { return TreeStructure::sortIdentitiesByRank(list, rank); };
    children_ = unsortedChildren ? TreeStructure::buildChildren(*unsortedChildren, byRank)
                                 : TreeStructure::buildChildren(rows_, byRank);
}

void LiveRows::putRow(const ProcessIdentity &identity, const ProcessSummary &row) {
    rows_.mutate().insert_or_assign(identity, row);
}

bool LiveRows::appendChild(int32_t parentPid, const ProcessIdentity &child) {
    // Creates an empty list when the parent has none yet, so a first child needs no special case.
    IdentityList &siblings = children_[parentPid];
    if (std::find(siblings.begin(), siblings.end(), child) != siblings.end()) return false;
    siblings.push_back(child);
    return true;
}

void LiveRows::updateFigures(const ProcessIdentity &identity, double cpuPercent, double gpuPercent,
                             uint64_t rssBytes) {
    // The row must exist: at() throws std::out_of_range for an unknown identity. The row's other
    // fields, its own subtree figures among them, stay as they were.
    ProcessSummary &row = rows_.mutate().at(identity);
    row.cpuPercent = cpuPercent;
    row.gpuPercent = gpuPercent;
    row.rssBytes = rssBytes;
}

void LiveRows::refreshFrom(const IdentityList &identities, const ProcessMap &polled) {
    for (const auto &identity : identities) {
        // An identity the poll lacks keeps its old row. One it has is replaced whole, or inserted
        // if it was not there.
        if (const auto it = polled.find(identity); it != polled.end()) putRow(identity, it->second);
    }
}

bool LiveRows::eraseRows(const IdentityList &identities) {
    if (identities.empty()) return false;
    ProcessMap &rows = rows_.mutate();
    bool erased = false;
    // The erase stands left of the || so that it runs for each identity; the other way round,
    // nothing more would be erased after the first hit.
    for (const auto &identity : identities) erased = rows.erase(identity) > 0 || erased;
    return erased;
}

void LiveRows::recordHistories(const ProcessMap &polled, const SubtreeMetricsMap &metrics) {
    for (const auto &[identity, row] : polled) {
        const auto m = metrics.find(identity);
        const bool has = m != metrics.end();
        cpuHistory_[identity].append(has ? m->second.treeCPU : row.cpuPercent);
        // While GPU figures are unavailable nothing is appended, so existing GPU histories pause
        // instead of filling with zeros.
        if (gpuMetricsAvailable_) gpuHistory_[identity].append(has ? m->second.treeGPU : row.gpuPercent);
        rssHistory_[identity].append(static_cast<double>(has ? m->second.treeRSS : row.rssBytes));
    }
    for (MetricHistoryMap *histories : {&cpuHistory_, &gpuHistory_, &rssHistory_}) {
        // Every history of a listed row was just appended to, so only a larger map holds ended ones.
        if (histories->size() <= polled.size() && histories != &gpuHistory_) continue;
        // The GPU map is swept on each call because its append may have been skipped: with 3
        // polled rows and 3 old entries the sizes match, yet an entry may belong to an ended row.
        std::erase_if(*histories, [&polled](const auto &entry) { return !polled.contains(entry.first); });
    }
}

void LiveRows::replaceHistories(MetricHistoryMap cpu, MetricHistoryMap gpu, MetricHistoryMap rss) {
    cpuHistory_ = std::move(cpu);
    gpuHistory_ = std::move(gpu);
    rssHistory_ = std::move(rss);
}

std::optional<ProcessIdentity> LiveRows::takeInitialExpansionRoot() {
    // An empty tree leaves the flag unset, so a later call with rows can still seed the expansion.
    if (didSeedExpansion_ || rows_->empty()) return std::nullopt;
    // Set before the lookup: if no row has pid 1, this call returns nothing and later ones do not
    // try again.
    didSeedExpansion_ = true;
    return PidIndex::newestIn(rows_, 1);
}

IdentityList LiveRows::identities() const {
    IdentityList all;
    all.reserve(rows_->size());
    // In the map's iteration order, which has nothing to do with order_.
    for (const auto &entry : rows_) all.push_back(entry.first);
    return all;
}

PidSet LiveRows::pids() const {
    PidSet result;
    result.reserve(rows_->size());
    // Identities sharing a pid collapse into one entry, so the set can be smaller than the number
    // of rows.
    for (const auto &entry : rows_) result.insert(entry.first.pid);
    return result;
}

}  // namespace quillmoor::core
