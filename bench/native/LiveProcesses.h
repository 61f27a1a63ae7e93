// Live processes for the benchmarks that read the real /proc: the machine is brought to about a number of
// processes with idle children of the benchmark, spawned or ended on demand and reaped at exit (they also
// die with the benchmark should it crash). With QLM_BENCH_SMOKE set (the test suite's smoke run) the
// numbers asked for are cut to a few hundred.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quillmoor::bench {

class LiveProcesses {
public:
    static constexpr size_t kTarget = 2000;

    // Spawns idle children, or ends some of this benchmark's own, until the machine has about `target`
    // processes (fewer when it runs out of processes); returns the processes now on the machine.
    static size_t ensure(size_t target = kTarget);
    // The pids of /proc now, ascending.
    static std::vector<int32_t> listPids();
};

}  // namespace quillmoor::bench
