// Live processes for the benchmarks that read the real /proc: the machine is topped up to about
// kTarget processes with idle children, spawned once per run and reaped at exit (they also die with
// the benchmark should it crash).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quillmoor::bench {

class LiveProcesses {
public:
    static constexpr size_t kTarget = 2000;

    // Spawns the children on the first call; later calls return at once.
    static void ensure();
    // The pids of /proc now, ascending.
    static std::vector<int32_t> listPids();
};

}  // namespace quillmoor::bench
