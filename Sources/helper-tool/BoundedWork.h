// Runs a request's work where the connection can leave it behind. Reading /proc/PID/exe, a link or a
// file of a process can block for as long as the file system behind it does not answer (a FUSE server
// that never replies); such work runs on a thread of its own, the connection waits for it only until
// the request's deadline, and a worker that never returns costs a count here, not a connection slot.
// The count is bounded, per user and in all, so stuck workers cannot pile up without end; and once a few
// workers are left behind on one process (its files hang, say), requests about it are refused at once,
// so that it holds back only the requests about itself.
#pragma once

#include <chrono>
#include <cstdint>
#include <atomic>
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
    int perUser;      // the most one user other than root may have
    int perTarget;    // left behind on requests about one process, whoever asked: then no more about it

    static BoundedWorkLimits standard();
};

// The process a request is about, as the request names it.
struct WorkTarget {
    int32_t pid = 0;
    uint64_t startTimeTicks = 0;
    auto operator<=>(const WorkTarget &) const = default;
};

// What the waiting connection and the worker of one request agree on; whoever claims first decides.
// The connection abandons the job when its deadline passes (it then answers "timed out"); the worker
// commits just before an act that cannot be undone, such as sending a signal, and acts only if its
// claim held. So a request answered as timed out is never carried out afterwards.
class WorkClaim {
public:
    // Worker: true when the job was not abandoned; it is committed from now on.
    bool commit() { return claim(State::committed); }
    // Connection: true when the job was not committed; it is abandoned from now on.
    bool abandon() { return claim(State::abandoned); }

private:
    enum class State : uint8_t { open, committed, abandoned };
    bool claim(State wanted) {
        State expected = State::open;
        return state_.compare_exchange_strong(expected, wanted) || expected == wanted;
    }
    std::atomic<State> state_{State::open};
};

class BoundedWork {
public:
    // busy: too many workers of this user or in all; targetBusy: too many about this process.
    enum class Status { done, timedOut, busy, targetBusy };

    explicit BoundedWork(BoundedWorkLimits limits);

    // Runs `work` on a new thread for `user` (whom the asker counts as, LoginUser; nothing: the bucket of
    // those that cannot be told apart) and waits for it until the deadline. `done` fills `out`; `timedOut`
    // leaves the worker running, detached, to finish whenever it can (its result is dropped, and its
    // claim can no longer be committed); `busy` starts nothing. A worker that committed before the
    // deadline is waited for to its end: its act happened, so its answer is the one given.
    template <class T>
    Status run(std::optional<uint32_t> user, WorkTarget target, std::function<T(WorkClaim &)> work, std::optional<T> &out) {
        auto slot = std::make_shared<Slot<T>>();
        const Status status = start(user, target, slot->claim, [slot, work = std::move(work)]() mutable {
            T value = work(*slot->claim);
            std::lock_guard guard(slot->lock);
            slot->value = std::move(value);
        });
        if (status == Status::done) {
            std::lock_guard guard(slot->lock);
            out = std::move(slot->value);
        }
        return status;
    }

private:
    template <class T>
    struct Slot {
        std::mutex lock;
        std::optional<T> value;
        std::shared_ptr<WorkClaim> claim = std::make_shared<WorkClaim>();
    };
    Status start(std::optional<uint32_t> user, WorkTarget target, const std::shared_ptr<WorkClaim> &claim,
                 std::function<void()> work);

    BoundedWorkLimits limits_;
    struct Shared;
    std::shared_ptr<Shared> shared_;
};

}  // namespace quillmoor::helper
