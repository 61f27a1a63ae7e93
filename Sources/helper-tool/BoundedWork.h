// Runs a request's work where the connection can leave it behind. Reading /proc/PID/exe, a link or a
// file of a process can block for as long as the file system behind it does not answer (a FUSE server
// that never replies); such work runs on a thread of its own, the connection waits for it only until
// the request's deadline, and a worker that never returns costs a count here, not a connection slot.
// The count is bounded, per uid and in all, so stuck workers cannot pile up without end.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

namespace quillmoor::helper {

struct BoundedWorkLimits {
    std::chrono::milliseconds deadline;
    int total;        // unfinished workers at once, running or left behind
    int rootOnly;     // of those, the ones only root's requests may start
    int perUid;       // the most one uid other than root may have

    static BoundedWorkLimits standard();
};

class BoundedWork {
public:
    enum class Status { done, timedOut, busy };

    explicit BoundedWork(BoundedWorkLimits limits);

    // Runs `work` on a new thread and waits for it until the deadline. `done` fills `out`; `timedOut`
    // leaves the worker running, detached, to finish whenever it can (its result is dropped); `busy`
    // starts nothing.
    template <class T>
    Status run(uint32_t uid, std::function<T()> work, std::optional<T> &out) {
        auto slot = std::make_shared<Slot<T>>();
        const Status status = start(uid, [slot, work = std::move(work)]() mutable {
            T value = work();
            std::lock_guard guard(slot->lock);
            slot->value = std::move(value);
        });
        if (status == Status::done) {
            std::lock_guard guard(slot->lock);
            out = std::move(slot->value);
        }
        return status;
    }

    int unfinished() const;

private:
    template <class T>
    struct Slot {
        std::mutex lock;
        std::optional<T> value;
    };
    Status start(uint32_t uid, std::function<void()> work);

    BoundedWorkLimits limits_;
    struct Shared;
    std::shared_ptr<Shared> shared_;
};

}  // namespace quillmoor::helper
