// Process-wide tallies of the work a poll causes on the GUI thread (diffs, update passes, the model's reads,
// formatting, the inspector's inputs), read by the poll-work benchmark and the tests that hold each poll to
// doing its work once. Always built: a tally is one relaxed atomic addition, a few hundred per poll.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace quillmoor::core {

class PollWorkCounters {
public:
    enum class Work : size_t {
        treeDiff,              // a TreeDiffEngine::diff
        outlineUpdatePass,     // one run of the outline host's update pass
        inspectorInputBuild,   // the inspector's inputs read from the store
        modelDataCall,         // a data() call of the process tree model
        modelDataRowCopy,      // a data() call that copied a whole process row
        modelDataHistoryCopy,  // a data() call that copied a CPU history
        figureFormat,          // a figure formatted into a cell text (per cent, bytes, rate)
        nameCellBuild,         // a name cell's content put together
        count
    };
    static constexpr size_t kWorkCount = static_cast<size_t>(Work::count);

    struct Snapshot {
        std::array<uint64_t, kWorkCount> values{};
        uint64_t operator[](Work work) const { return values[static_cast<size_t>(work)]; }
        Snapshot operator-(const Snapshot &earlier) const {
            Snapshot difference;
            for (size_t i = 0; i < kWorkCount; ++i) difference.values[i] = values[i] - earlier.values[i];
            return difference;
        }
    };

    PollWorkCounters() = delete;

    static void record(Work work) { tallies_[static_cast<size_t>(work)].fetch_add(1, std::memory_order_relaxed); }
    static Snapshot snapshot() {
        Snapshot taken;
        for (size_t i = 0; i < kWorkCount; ++i) taken.values[i] = tallies_[i].load(std::memory_order_relaxed);
        return taken;
    }
    // A name for each kind of work, as the benchmark's counters show it.
    static const char *name(Work work);

private:
    inline static std::array<std::atomic<uint64_t>, kWorkCount> tallies_{};
};

}  // namespace quillmoor::core
