#include "delta/MutationDelta.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>

namespace quillmoor::native {

namespace {

TreeMutation mutationOf(const ProcessRecord &r, MutationKind kind) {
    return TreeMutation{r.cpu_percent, r.gpu_percent, r.rss_bytes, r.pid, r.ppid, r.status, kind};
}

// A NaN difference does not count as a change.
bool differs(double a, double b) noexcept {
    return std::fabs(a - b) > std::numeric_limits<double>::epsilon();
}

bool metricsChanged(const ProcessRecord &before, const ProcessRecord &now) noexcept {
    return differs(before.cpu_percent, now.cpu_percent) || differs(before.gpu_percent, now.gpu_percent) ||
           differs(before.rx_bytes_per_sec, now.rx_bytes_per_sec) ||
           differs(before.tx_bytes_per_sec, now.tx_bytes_per_sec) || before.rss_bytes != now.rss_bytes;
}

int kindRank(MutationKind kind) noexcept {
    switch (kind) {
    case MutationKind::terminated:
        return 0;
    case MutationKind::reparented:
        return 1;
    case MutationKind::spawned:
        return 2;
    case MutationKind::statusChanged:
        return 3;
    case MutationKind::metricUpdated:
        return 4;
    }
    return 5;
}

}  // namespace

std::vector<TreeMutation> computeMutations(const std::vector<ProcessRecord> *previous,
                                           const std::vector<ProcessRecord> &current) {
    std::vector<TreeMutation> mutations;
    if (previous == nullptr) {
        mutations.reserve(current.size());
        for (const ProcessRecord &r : current) {
            mutations.push_back(mutationOf(r, MutationKind::spawned));
        }
        return mutations;
    }

    using Index = std::unordered_map<ProcessIdentityKey, const ProcessRecord *, ProcessIdentityKeyHash>;
    Index before;
    before.reserve(previous->size());
    for (const ProcessRecord &r : *previous) {
        before[r.identity()] = &r;
    }
    Index now;
    now.reserve(current.size());
    for (const ProcessRecord &r : current) {
        now[r.identity()] = &r;
    }

    std::vector<int32_t> ended;
    for (const auto &[identity, record] : before) {
        if (now.count(identity) == 0) {
            ended.push_back(identity.pid);
        }
    }
    std::sort(ended.begin(), ended.end(), std::greater<>());
    for (const int32_t pid : ended) {
        TreeMutation m;
        m.pid = pid;
        m.kind = MutationKind::terminated;
        mutations.push_back(m);
    }

    std::vector<const ProcessRecord *> ordered;
    ordered.reserve(now.size());
    for (const auto &[identity, record] : now) {
        ordered.push_back(record);
    }
    std::sort(ordered.begin(), ordered.end(), [](const ProcessRecord *a, const ProcessRecord *b) {
        return a->pid != b->pid ? a->pid < b->pid : a->start_time_unix_ms < b->start_time_unix_ms;
    });

    std::vector<TreeMutation> metricUpdates;
    for (const ProcessRecord *r : ordered) {
        const auto it = before.find(r->identity());
        if (it == before.end()) {
            mutations.push_back(mutationOf(*r, MutationKind::spawned));
            continue;
        }
        const ProcessRecord &old = *it->second;
        if (old.ppid != r->ppid) {
            mutations.push_back(mutationOf(*r, MutationKind::reparented));
        }
        if (old.status != r->status) {
            mutations.push_back(mutationOf(*r, MutationKind::statusChanged));
        }
        if (metricsChanged(old, *r)) {
            metricUpdates.push_back(mutationOf(*r, MutationKind::metricUpdated));
        }
    }
    std::stable_sort(mutations.begin(), mutations.end(),
                     [](const TreeMutation &a, const TreeMutation &b) { return kindRank(a.kind) < kindRank(b.kind); });
    mutations.insert(mutations.end(), metricUpdates.begin(), metricUpdates.end());
    return mutations;
}

}  // namespace quillmoor::native
