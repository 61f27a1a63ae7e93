// Named intervals of the poll pipeline, emitted as USDT probes of the "poll" provider.
// A probe is a single no-op instruction until a tracer (perf, bpftrace, systemtap) attaches to it.
#pragma once

#include <cstdint>
#include <utility>

namespace quillmoor::core {

class PollPipelineSignposts {
public:
    enum class Interval {
        ffiPoll,
        ffiDecode,
        storeApply,
        outlineMetricRefresh,
        outlineStructuralReload,
        outlineTreeDiff,
        outlineTreePatch,
    };

    // Pairs a begin with its end; the identifier is unique across the program run.
    struct IntervalState {
        uint64_t signpostID = 0;
    };

    // The interval's emitted name ("ffi_poll", …).
    static const char *name(Interval interval);
    static IntervalState begin(Interval interval);
    static void end(Interval interval, IntervalState state);

    // Runs the work inside the interval; the interval also ends when the work throws.
    template <class Work>
    static decltype(auto) measured(Interval interval, Work &&work) {
        struct Ender {
            Interval interval;
            IntervalState state;
            ~Ender() { end(interval, state); }
        } ender{interval, begin(interval)};
        return std::forward<Work>(work)();
    }
};

}  // namespace quillmoor::core
