// Per-thread CPU times of the previous thread query of each process, so that the next query can tell
// how the process's CPU time since then divides among its threads. Keyed by process identity, so a
// reused pid starts afresh.
#pragma once

#include <cstdint>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "model/ProcessRecord.h"

namespace quillmoor::native {

class ThreadCpuHistory {
public:
    static constexpr size_t kMaxEntries = 64;
    static constexpr uint64_t kMaxAgeNs = 300ull * 1'000'000'000ull;

    // (thread id, CPU time in ns) in the caller's order.
    using Samples = std::vector<std::pair<uint64_t, uint64_t>>;

    struct Shares {
        std::vector<double> percent;  // one per sample, 0 without a usable earlier sample
        bool approximate = false;     // true when measured against an earlier sample
    };

    // Shares of each thread in the process's CPU time since the previous record, then records `samples`.
    Shares record(const ProcessIdentityKey &identity, const Samples &samples, uint64_t nowNs);
    // Forgets every process with this pid (it failed or ended).
    void forgetPid(int32_t pid);
    size_t size() const;

    // The one history of the program, used by the C interface. Never destroyed: a caller's thread may
    // still be in a query while the program exits.
    static ThreadCpuHistory &shared();

private:
    struct Entry {
        std::unordered_map<uint64_t, uint64_t> samples;
        uint64_t takenAtNs = 0;
    };
    void pruneLocked(uint64_t nowNs);

    mutable std::mutex mutex_;
    std::unordered_map<ProcessIdentityKey, Entry, ProcessIdentityKeyHash> entries_;
};

}  // namespace quillmoor::native
