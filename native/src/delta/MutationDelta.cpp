/*
 * Turns two polls of the process list into an ordered list of changes. deltaFiguresOf reduces one
 * poll to the figures worth comparing, sorted by identity, and computeMutationsSince later merges
 * them with the records of a newer poll. The merge does not sort the older side itself, so figures
 * built any other way must already be in identity order.
 */
#include "delta/MutationDelta.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "model/IdentityOrder.h"

namespace quillmoor::native {

namespace {

// Carries the current values whatever the kind, so a reparenting also brings the new CPU and
// memory figures.
TreeMutation mutationOf(const ProcessRecord &r, MutationKind kind) {
    return TreeMutation{r.cpu_percent, r.gpu_percent, r.rss_bytes, r.pid, r.ppid, r.status, kind};
}

// A NaN difference does not count as a change.
bool differs(double a, double b) noexcept {
    // The bound is absolute, about 2.2e-16, so from 2 upwards any two unequal values differ.
    return std::fabs(a - b) > std::numeric_limits<double>::epsilon();
}

// The network rates count here although mutationOf does not copy them, so a metric update can
// repeat the same CPU, GPU and memory figures.
bool metricsChanged(const DeltaFigures &before, const ProcessRecord &now) noexcept {
    return differs(before.cpu_percent, now.cpu_percent) || differs(before.gpu_percent, now.gpu_percent) ||
           differs(before.rx_bytes_per_sec, now.rx_bytes_per_sec) ||
           differs(before.tx_bytes_per_sec, now.tx_bytes_per_sec) || before.rss_bytes != now.rss_bytes;
}

}  // namespace

std::vector<DeltaFigures> deltaFiguresOf(const std::vector<ProcessRecord> &records) {
    std::vector<DeltaFigures> figures;
    figures.reserve(records.size());
    for (const ProcessRecord *r : inIdentityOrder(records)) {
        figures.push_back(DeltaFigures{r->identity(), r->ppid, r->status, r->cpu_percent, r->gpu_percent,
                                       r->rx_bytes_per_sec, r->tx_bytes_per_sec, r->rss_bytes});
    }
    return figures;
}

std::vector<TreeMutation> computeMutationsSince(const std::vector<DeltaFigures> *previous,
                                                const std::vector<ProcessRecord> &current) {
    std::vector<TreeMutation> mutations;
    // Without an earlier poll everything is new, listed in the order of `current`. An empty
    // earlier poll also yields only spawns, but goes through the merge and comes out in identity
    // order.
    if (previous == nullptr) {
        mutations.reserve(current.size());
        for (const ProcessRecord &r : current) {
            mutations.push_back(mutationOf(r, MutationKind::spawned));
        }
        return mutations;
    }

    // One merge of the two polls in identity order. Terminations come first, highest pid first; then
    // reparentings, spawns and status changes, each in pid order; metric updates last.
    const std::vector<DeltaFigures> &before = *previous;
    const std::vector<const ProcessRecord *> now = inIdentityOrder(current);
    std::vector<int32_t> ended;
    std::vector<TreeMutation> reparented;
    std::vector<TreeMutation> spawned;
    std::vector<TreeMutation> statusChanged;
    std::vector<TreeMutation> metricUpdates;
    size_t i = 0;
    size_t j = 0;
    while (i < before.size() || j < now.size()) {
        // With pids 10 and 20 before and 20 and 30 now, 10 sorts ahead of 20 and has ended, 20 is
        // on both sides and is compared, and 30 is left over and spawned. A pid that returns under
        // a different identity is listed both as ended and as spawned.
        if (j == now.size() || (i < before.size() && identityBefore(before[i].identity, now[j]->identity()))) {
            ended.push_back(before[i++].identity.pid);
            continue;
        }
        const ProcessRecord &r = *now[j++];
        if (i == before.size() || identityBefore(r.identity(), before[i].identity)) {
            spawned.push_back(mutationOf(r, MutationKind::spawned));
            continue;
        }
        // Neither identity sorts before the other, so this is the same process. The three checks
        // are independent, and one process can add up to three mutations.
        const DeltaFigures &old = before[i++];
        if (old.ppid != r.ppid) {
            reparented.push_back(mutationOf(r, MutationKind::reparented));
        }
        if (old.status != r.status) {
            statusChanged.push_back(mutationOf(r, MutationKind::statusChanged));
        }
        if (metricsChanged(old, r)) {
            metricUpdates.push_back(mutationOf(r, MutationKind::metricUpdated));
        }
    }
    mutations.reserve(ended.size() + reparented.size() + spawned.size() + statusChanged.size() + metricUpdates.size());
    for (auto pid = ended.rbegin(); pid != ended.rend(); ++pid) {
        // An ended process has no current record, so only the pid and kind are set.
        TreeMutation m;
        m.pid = *pid;
        m.kind = MutationKind::terminated;
        mutations.push_back(m);
    }
    for (const std::vector<TreeMutation> *group : {&reparented, &spawned, &statusChanged, &metricUpdates}) {
        mutations.insert(mutations.end(), group->begin(), group->end());
    }
    return mutations;
}

}  // namespace quillmoor::native
