// One mutex over all counters, so a snapshot is always consistent; nothing is called while it is held.
#include "Instrumentation/PollPipelineCounters.h"

#include <mutex>

namespace quillmoor::core {
namespace {

// The mutex sits beside the values it guards; both are reached through locked().
struct CounterState {
    std::mutex mutex;
    PollPipelineCounters::Snapshot values;
};

// Built on the first call, which the language makes safe between threads, so counting also works
// while other static objects are still being constructed.
CounterState &state() {
    static CounterState instance;
    return instance;
}

// Runs the update on the shared values under the lock. The update must not call a recorder or
// snapshot(): the mutex is not recursive, and the thread would wait for itself. The reference it
// gets must not be kept after it returns.
template <typename Update>
void locked(Update &&update) {
    CounterState &s = state();
    std::lock_guard lock(s.mutex);
    update(s.values);
}

}  // namespace

void PollPipelineCounters::recordMetricRefresh() {
    locked([](Snapshot &v) { ++v.metricRefreshes; });
}

void PollPipelineCounters::recordStructuralReload() {
    locked([](Snapshot &v) { ++v.structuralReloads; });
}

void PollPipelineCounters::recordInspectorDetailRefresh() {
    locked([](Snapshot &v) { ++v.inspectorDetailRefreshes; });
}

void PollPipelineCounters::recordTreePatch() {
    locked([](Snapshot &v) { ++v.treePatches; });
}

void PollPipelineCounters::recordTreePatchMove() {
    locked([](Snapshot &v) { ++v.treePatchMoves; });
}

void PollPipelineCounters::recordVisibleMetricRowsRefreshed(int64_t rows) {
    // A negative count cast to unsigned would wrap: -1 becomes 2^64 - 1, and adding that to 5
    // would leave 4. Returning first means the counter only grows here.
    if (rows <= 0) return;
    locked([rows](Snapshot &v) { v.visibleMetricRowsRefreshed += static_cast<uint64_t>(rows); });
}

void PollPipelineCounters::recordTreePatchInsert(int64_t rows) {
    if (rows <= 0) return;
    locked([rows](Snapshot &v) { v.treePatchInserts += static_cast<uint64_t>(rows); });
}

void PollPipelineCounters::recordTreePatchRemove(int64_t rows) {
    if (rows <= 0) return;
    locked([rows](Snapshot &v) { v.treePatchRemoves += static_cast<uint64_t>(rows); });
}

void PollPipelineCounters::recordTreePatchFallback(TreePatchFallbackReason reason) {
    // The text is made before locking so the lock covers only the update.
    QString raw = QString::fromLatin1(rawValue(reason));
    // Count and reason change under one lock, so a snapshot cannot pair a new count with the
    // previous reason.
    locked([&raw](Snapshot &v) {
        ++v.treePatchFallbacks;
        v.lastTreePatchFallbackReason = std::move(raw);
    });
}

PollPipelineCounters::Snapshot PollPipelineCounters::snapshot() {
    Snapshot copy;
    // The copy is filled while the lock is held and returned after its release, so the caller
    // reads it without locking.
    locked([&copy](Snapshot &v) { copy = v; });
    return copy;
}

void PollPipelineCounters::resetForTesting() {
    // Assigning a fresh snapshot clears the last fallback reason as well as the numbers.
    locked([](Snapshot &v) { v = Snapshot{}; });
}

}  // namespace quillmoor::core
