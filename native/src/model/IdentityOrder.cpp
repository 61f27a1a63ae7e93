/*
 * Orders process records by pid and then start time, and builds a sorted list of pointers with one
 * entry per identity.
 */
#include "model/IdentityOrder.h"

#include <algorithm>

namespace quillmoor::native {

bool identityBefore(const ProcessIdentityKey &a, const ProcessIdentityKey &b) noexcept {
    return a.pid != b.pid ? a.pid < b.pid : a.start_time_unix_ms < b.start_time_unix_ms;
}

bool identityBefore(const ProcessRecord &a, const ProcessRecord &b) noexcept {
    return identityBefore(a.identity(), b.identity());
}

std::vector<const ProcessRecord *> inIdentityOrder(const std::vector<ProcessRecord> &records) {
    std::vector<const ProcessRecord *> ordered;
    ordered.reserve(records.size());
    for (const ProcessRecord &r : records) {
        // Points into the caller's vector, so the result is valid only until that vector
        // reallocates or is destroyed.
        ordered.push_back(&r);
    }
    const auto before = [](const ProcessRecord *a, const ProcessRecord *b) { return identityBefore(*a, *b); };
    if (!std::is_sorted(ordered.begin(), ordered.end(), before)) {
        // Stable, so that equal identities keep their listing order and the loop below keeps the
        // later one: a1, b, a2 become a1, a2, b and then a2, b.
        std::stable_sort(ordered.begin(), ordered.end(), before);
    }
    size_t kept = 0;
    for (size_t i = 0; i < ordered.size(); ++i) {
        if (i + 1 < ordered.size() && ordered[i + 1]->identity() == ordered[i]->identity()) {
            continue;
        }
        ordered[kept++] = ordered[i];
    }
    ordered.resize(kept);
    return ordered;
}

}  // namespace quillmoor::native
