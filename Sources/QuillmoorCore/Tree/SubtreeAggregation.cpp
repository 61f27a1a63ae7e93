// Memoised post-order sums over the children map built from the rows, each row summed under the row the
// outline lists it under.
#include "Tree/SubtreeAggregation.h"

#include <functional>

#include "Model/FigureBounds.h"
#include "Tree/ListedChildren.h"
#include "Tree/TreeStructure.h"

namespace quillmoor::core::SubtreeAggregation {
namespace {

// Visits every row once in post-order, descending only where `descend` says so. A child that is
// still in progress (a loop in the map) is skipped: `finish` then finds no memo entry for it.
template <class Memo, class Descend, class Finish>
void postOrder(const ProcessMap &processes, const ListedChildren &children, Memo &memo, Descend descend,
               Finish finish) {
    // Holds the rows whose frame is opened but not finished. A row leaves it only after `finish`
    // has run, so a loop cannot enter it a second time.
    IdentitySet inProgress;
    struct Frame {
        const ProcessIdentity *identity;
        bool expanded;
    };
    // A row's frame is normally met twice: first it pushes its children above itself, then, once
    // they are done, it is finished. Frames point at keys of `processes`, so that map must not
    // change during the walk.
    std::vector<Frame> stack;
    // The map has no order, so a child may be walked before its parent; its memo entry is then
    // ready when the parent is summed.
    for (const auto &entry : processes) {
        if (memo.contains(entry.first)) {
            continue;
        }
        stack.push_back({&entry.first, false});
        while (!stack.empty()) {
            Frame &frame = stack.back();
            // Refers to the map's key rather than to the frame, so it stays valid when a push
            // below moves the stack's storage. `frame` does not survive such a push and is not
            // used after one.
            const ProcessIdentity &x = *frame.identity;
            if (frame.expanded) {
                finish(x, inProgress);
                inProgress.erase(x);
                stack.pop_back();
                continue;
            }
            frame.expanded = true;
            // A row can wait on the stack twice. If A lists B and C, and C lists B, then C is
            // opened first and finishes B, so A's older frame for B is dropped here.
            if (memo.contains(x) || !inProgress.insert(x).second) {
                stack.pop_back();
                continue;
            }
            const ProcessSummary &row = processes.at(x);
            // The frame stays on the stack, already expanded, so the next turn finishes this row.
            // Its children get their turn from the outer loop.
            if (!descend(row)) {
                continue;
            }
            for (const auto &child : children.of(x)) {
                if (processes.contains(child) && !memo.contains(child) && !inProgress.contains(child)) {
                    stack.push_back({&processes.find(child)->first, false});
                }
            }
        }
    }
}

// Tells a row that still needs summing from one that arrived with totals. One differing figure is
// enough: with own CPU 5, tree CPU 5 and no descendants (other figures equal) the row is summed,
// while a tree CPU of 12 or a descendant count of 3 makes it keep what it has.
bool carriesNoAggregation(const ProcessSummary &r) {
    const bool networkFlat = !r.network || (r.network->treeReceivedBytesPerSecond == r.network->receivedBytesPerSecond &&
                                            r.network->treeSentBytesPerSecond == r.network->sentBytesPerSecond);
    return r.descendantCount <= 0 && r.treeCPUPercent == r.cpuPercent && r.treeGPUPercent == r.gpuPercent &&
           r.treeRSSBytes == r.rssBytes && networkFlat;
}

}  // namespace

SubtreeMetricsMap subtreeMetrics(const ProcessMap &processes, const NetworkMetricsMap &networkMetrics,
                                 const TreeNetworkRatesMap &treeNetworkRates) {
    HolderByPid shared;
    const ChildrenByPid children = TreeStructure::buildUnsortedChildren(processes, &shared);
    return subtreeMetrics(processes, networkMetrics, treeNetworkRates, children, &shared);
}

SubtreeMetricsMap subtreeMetrics(const ProcessMap &processes, const NetworkMetricsMap &networkMetrics,
                                 const TreeNetworkRatesMap &treeNetworkRates, const ChildrenByPid &unsortedChildren,
                                 const HolderByPid *sharedPidHolders) {
    const ListedChildren children(unsortedChildren, processes, sharedPidHolders);
    SubtreeMetricsMap memo;
    memo.reserve(processes.size());
    const auto ownRates = [&](const ProcessIdentity &x) {
        const auto it = networkMetrics.find(x);
        return it == networkMetrics.end() ? TreeNetworkRates{}
                                          : TreeNetworkRates{it->second.receivedBytesPerSecond, it->second.sentBytesPerSecond};
    };
    // The same test steers both halves of the walk: a row with totals is not descended into, and
    // finishing it reads no children. Rows below it still get an entry, as the outer loop starts
    // from those not yet reached.
    postOrder(processes, children, memo, carriesNoAggregation, [&](const ProcessIdentity &x, const IdentitySet &) {
        const ProcessSummary &r = processes.at(x);
        SubtreeMetrics m;
        if (!carriesNoAggregation(r)) {
            m = {r.treeCPUPercent, r.treeGPUPercent, r.treeRSSBytes, 0, 0, r.descendantCount};
            if (r.network) {
                m.treeNetIn = r.network->treeReceivedBytesPerSecond;
                m.treeNetOut = r.network->treeSentBytesPerSecond;
            } else {
                const TreeNetworkRates own = ownRates(x);
                m.treeNetIn = own.receivedBytesPerSecond;
                m.treeNetOut = own.sentBytesPerSecond;
            }
            memo.emplace(x, m);
            return;
        }
        m.treeCPU = r.cpuPercent;
        m.treeGPU = r.gpuPercent;
        m.treeRSS = r.rssBytes;
        const auto stored = treeNetworkRates.find(x);
        // Stored rates already cover the whole subtree, so children are added only when none are
        // stored. With an own rate of 10 and one child at 5, a stored 15 stays 15; without it, 10
        // + 5 is summed here.
        const bool sumNetwork = stored == treeNetworkRates.end();
        const TreeNetworkRates start = sumNetwork ? ownRates(x) : stored->second;
        m.treeNetIn = start.receivedBytesPerSecond;
        m.treeNetOut = start.sentBytesPerSecond;
        for (const auto &child : children.of(x)) {
            const auto c = memo.find(child);
            if (c == memo.end()) {
                continue;  // a loop back into this walk contributes nothing
            }
            m.treeCPU = FigureBounds::addShares(m.treeCPU, c->second.treeCPU);
            m.treeGPU = FigureBounds::addShares(m.treeGPU, c->second.treeGPU);
            m.treeRSS = FigureBounds::addBytes(m.treeRSS, c->second.treeRSS);
            // A child adds itself and what it counted: children with 0 and 2 descendants take the
            // count from 0 to 1, then to 4.
            m.descendantCount =
                FigureBounds::addCounts(m.descendantCount, FigureBounds::addCounts(c->second.descendantCount, 1));
            if (sumNetwork) {
                m.treeNetIn = FigureBounds::addRates(m.treeNetIn, c->second.treeNetIn);
                m.treeNetOut = FigureBounds::addRates(m.treeNetOut, c->second.treeNetOut);
            }
        }
        memo.emplace(x, m);
    });
    return memo;
}

TreeNetworkRatesMap computeTreeNetworkRates(const ProcessMap &summaries, const NetworkMetricsMap &ownMetrics) {
    HolderByPid shared;
    const ChildrenByPid lists = TreeStructure::buildUnsortedChildren(summaries, &shared);
    const ListedChildren children(lists, summaries, &shared);
    TreeNetworkRatesMap memo;
    memo.reserve(summaries.size());
    // Descends even below rows that arrived with totals, because these rates come from
    // `ownMetrics` alone. A row without an entry there starts from zero and still passes on what
    // its children add.
    postOrder(summaries, children, memo, [](const ProcessSummary &) { return true; },
              [&](const ProcessIdentity &x, const IdentitySet &) {
                  TreeNetworkRates rates;
                  if (const auto own = ownMetrics.find(x); own != ownMetrics.end()) {
                      rates = {own->second.receivedBytesPerSecond, own->second.sentBytesPerSecond};
                  }
                  for (const auto &child : children.of(x)) {
                      if (const auto c = memo.find(child); c != memo.end()) {
                          rates.receivedBytesPerSecond =
                              FigureBounds::addRates(rates.receivedBytesPerSecond, c->second.receivedBytesPerSecond);
                          rates.sentBytesPerSecond =
                              FigureBounds::addRates(rates.sentBytesPerSecond, c->second.sentBytesPerSecond);
                      }
                  }
                  memo.emplace(x, rates);
              });
    return memo;
}

std::optional<IdentitySet> subtreeIdentities(const ProcessIdentity &root, const ChildrenByPid &childrenByParent,
                                             const ProcessMap &processesByIdentity) {
    if (!processesByIdentity.contains(root)) {
        return std::nullopt;
    }
    const ListedChildren children(childrenByParent, processesByIdentity);
    // Doubles as the visited set. The root is in it from the start, so with A listing B and B
    // listing A the walk ends with A and B.
    IdentitySet result{root};
    IdentityList stack{root};
    while (!stack.empty()) {
        const ProcessIdentity x = stack.back();
        stack.pop_back();
        if (!processesByIdentity.contains(x)) {
            continue;
        }
        for (const auto &child : children.of(x)) {
            if (result.insert(child).second) {
                stack.push_back(child);
            }
        }
    }
    return result;
}

}  // namespace quillmoor::core::SubtreeAggregation
