// USDT probes poll:<interval>_begin and poll:<interval>_end, each carrying the interval's signpost identifier.
#include "Instrumentation/PollPipelineSignposts.h"

#include <atomic>

#include <sys/sdt.h>

namespace quillmoor::core {
namespace {

// Starts at 1, so the first intervals cannot be confused with a default IntervalState, whose
// identifier is 0.
std::atomic<uint64_t> nextSignpostID{1};

}  // namespace

// The texts repeat the probe names below without their _begin and _end, so a renamed probe needs
// its text changed here too.
const char *PollPipelineSignposts::name(Interval interval) {
    switch (interval) {
    case Interval::ffiPoll:
        return "ffi_poll";
    case Interval::ffiDecode:
        return "ffi_decode";
    case Interval::storeApply:
        return "store_apply";
    case Interval::outlineMetricRefresh:
        return "outline_metric_refresh";
    case Interval::outlineStructuralReload:
        return "outline_structural_reload";
    case Interval::outlineTreeDiff:
        return "outline_tree_diff";
    case Interval::outlineTreePatch:
        // Leaves the switch for the shared return at the end, which also answers a value outside
        // the enumeration.
        break;
    }
    return "outline_tree_patch";
}

PollPipelineSignposts::IntervalState PollPipelineSignposts::begin(Interval interval) {
    // fetch_add returns the value before the addition, so the first call gets 1 and the next 2,
    // whichever threads they come from. Relaxed order is enough because the number orders no other
    // data. It is taken whether or not a tracer is attached.
    const uint64_t id = nextSignpostID.fetch_add(1, std::memory_order_relaxed);
    // The probe macro needs its name as a literal token at compile time, so the text from name()
    // cannot be used and each interval has its own case. A new interval needs one here, in end()
    // and in name().
    switch (interval) {
    case Interval::ffiPoll:
        DTRACE_PROBE1(poll, ffi_poll_begin, id);
        break;
    case Interval::ffiDecode:
        DTRACE_PROBE1(poll, ffi_decode_begin, id);
        break;
    case Interval::storeApply:
        DTRACE_PROBE1(poll, store_apply_begin, id);
        break;
    case Interval::outlineMetricRefresh:
        DTRACE_PROBE1(poll, outline_metric_refresh_begin, id);
        break;
    case Interval::outlineStructuralReload:
        DTRACE_PROBE1(poll, outline_structural_reload_begin, id);
        break;
    case Interval::outlineTreeDiff:
        DTRACE_PROBE1(poll, outline_tree_diff_begin, id);
        break;
    case Interval::outlineTreePatch:
        DTRACE_PROBE1(poll, outline_tree_patch_begin, id);
        break;
    }
    return {id};
}

// The state holds only the identifier, so the caller must pass the same interval as to begin();
// another one would fire a different probe with this identifier. Nothing is remembered between
// calls, so ending twice fires the probe twice.
void PollPipelineSignposts::end(Interval interval, IntervalState state) {
    const uint64_t id = state.signpostID;
    switch (interval) {
    case Interval::ffiPoll:
        DTRACE_PROBE1(poll, ffi_poll_end, id);
        break;
    case Interval::ffiDecode:
        DTRACE_PROBE1(poll, ffi_decode_end, id);
        break;
    case Interval::storeApply:
        DTRACE_PROBE1(poll, store_apply_end, id);
        break;
    case Interval::outlineMetricRefresh:
        DTRACE_PROBE1(poll, outline_metric_refresh_end, id);
        break;
    case Interval::outlineStructuralReload:
        DTRACE_PROBE1(poll, outline_structural_reload_end, id);
        break;
    case Interval::outlineTreeDiff:
        DTRACE_PROBE1(poll, outline_tree_diff_end, id);
        break;
    case Interval::outlineTreePatch:
        DTRACE_PROBE1(poll, outline_tree_patch_end, id);
        break;
    }
}

}  // namespace quillmoor::core
