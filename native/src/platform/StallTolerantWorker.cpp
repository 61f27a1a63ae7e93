#include "platform/StallTolerantWorker.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <list>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace quillmoor::native {

namespace {
// How often a waiter looks at the clock again; the worker's clock may not be the one the wait uses.
constexpr auto kWaitSlice = std::chrono::milliseconds(10);
}  // namespace

struct StallTolerantWorker::Shared {
    struct Job {
        std::string lane;
        std::function<void()> run;
    };
    struct Thread {
        bool busy = false;
        uint64_t since = 0;  // when its current job started
    };

    Shared(const Clock &c, Options o) : clock(c), options(o) {
        if (options.maxThreads == 0) {
            options.maxThreads = 1;
        }
    }

    const Clock &clock;
    Options options;
    mutable std::mutex mutex;
    std::condition_variable work;
    mutable std::condition_variable settled;  // a job ended
    std::deque<Job> queue;
    std::unordered_map<std::string, std::deque<Job>> parked;  // behind a running job of their lane
    std::unordered_set<std::string> busyLanes;
    std::list<Thread> threads;
    size_t waiting = 0;  // threads waiting for work
    bool stopping = false;

    bool idle() const { return queue.empty() && parked.empty() && busyLanes.empty(); }

    // Called with the lock held.
    void startThreadIfNeeded(const std::shared_ptr<Shared> &self) {
        if (stopping || queue.empty() || waiting > 0 || threads.size() >= options.maxThreads) {
            return;
        }
        const uint64_t now = clock.monotonicNanos();
        for (const Thread &t : threads) {
            if (!t.busy || now - t.since < options.stallAfterNs) {
                return;  // one that is merely busy will come back for the queue
            }
        }
        Thread &thread = threads.emplace_back();
        std::thread([self, &thread] { self->run(thread); }).detach();
    }

    void run(Thread &me) {
        std::unique_lock lock(mutex);
        for (;;) {
            ++waiting;
            work.wait(lock, [this] { return stopping || !queue.empty(); });
            --waiting;
            if (stopping) {
                break;
            }
            Job job = std::move(queue.front());
            queue.pop_front();
            if (busyLanes.contains(job.lane)) {
                parked[job.lane].push_back(std::move(job));
                continue;
            }
            busyLanes.insert(job.lane);
            me.busy = true;
            me.since = clock.monotonicNanos();
            lock.unlock();
            try {
                job.run();
            } catch (...) {
                // A failed job has no result; whoever waits for it gives up at its time-out.
            }
            job.run = nullptr;  // what the job holds goes before the lock is taken again
            lock.lock();
            me.busy = false;
            busyLanes.erase(job.lane);
            if (auto held = parked.find(job.lane); held != parked.end()) {
                // The lane's next job goes first, so the lane keeps its order.
                queue.push_front(std::move(held->second.front()));
                held->second.pop_front();
                if (held->second.empty()) {
                    parked.erase(held);
                }
                work.notify_one();
            }
            settled.notify_all();
            // A thread started beside a stalled one leaves once there is nothing left for it.
            if (threads.size() > 1 && queue.empty()) {
                break;
            }
        }
        threads.remove_if([&me](const Thread &t) { return &t == &me; });
    }
};

StallTolerantWorker::StallTolerantWorker(const Clock &clock, Options options)
    : shared_(std::make_shared<Shared>(clock, options)) {}

StallTolerantWorker::~StallTolerantWorker() {
    std::deque<Shared::Job> dropped;
    std::unordered_map<std::string, std::deque<Shared::Job>> droppedParked;
    {
        std::lock_guard lock(shared_->mutex);
        shared_->stopping = true;
        dropped.swap(shared_->queue);
        droppedParked.swap(shared_->parked);
        shared_->work.notify_all();
        shared_->settled.notify_all();
    }
    // The dropped jobs are destroyed here, outside the lock.
}

void StallTolerantWorker::post(const std::string &lane, std::function<void()> job) {
    std::lock_guard lock(shared_->mutex);
    if (shared_->stopping) {
        return;
    }
    shared_->queue.push_back({lane, std::move(job)});
    if (shared_->waiting > 0) {
        shared_->work.notify_one();
        return;
    }
    if (shared_->threads.empty()) {
        Shared::Thread &thread = shared_->threads.emplace_back();
        std::thread([self = shared_, &thread] { self->run(thread); }).detach();
        return;
    }
    shared_->startThreadIfNeeded(shared_);
}

void StallTolerantWorker::checkStalls() {
    std::lock_guard lock(shared_->mutex);
    shared_->startThreadIfNeeded(shared_);
}

bool StallTolerantWorker::runWithin(const std::string &lane, std::function<void()> job, uint64_t timeoutNs) {
    struct Done {
        std::mutex mutex;
        std::condition_variable cv;
        bool finished = false;
    };
    auto done = std::make_shared<Done>();
    post(lane, [done, job = std::move(job)] {
        // Marked done even when the job throws: the waiter then finds no result, not a hang.
        struct Mark {
            Done &d;
            ~Mark() {
                std::lock_guard lock(d.mutex);
                d.finished = true;
                d.cv.notify_all();
            }
        } mark{*done};
        job();
    });
    const Clock &clock = shared_->clock;
    const uint64_t start = clock.monotonicNanos();
    std::unique_lock lock(done->mutex);
    while (!done->finished) {
        if (clock.monotonicNanos() - start >= timeoutNs) {
            return false;
        }
        done->cv.wait_for(lock, kWaitSlice);
        lock.unlock();
        checkStalls();
        lock.lock();
    }
    return true;
}

size_t StallTolerantWorker::threadCount() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->threads.size();
}

bool StallTolerantWorker::waitIdle(uint64_t timeoutNs) const {
    const uint64_t start = shared_->clock.monotonicNanos();
    std::unique_lock lock(shared_->mutex);
    while (!shared_->idle()) {
        if (shared_->clock.monotonicNanos() - start >= timeoutNs) {
            return false;
        }
        shared_->settled.wait_for(lock, kWaitSlice);
        shared_->startThreadIfNeeded(shared_);
    }
    return true;
}

const std::shared_ptr<StallTolerantWorker> &StallTolerantWorker::shared() {
    static const auto *worker = new std::shared_ptr<StallTolerantWorker>(
        std::make_shared<StallTolerantWorker>(SystemClock::instance()));
    return *worker;
}

}  // namespace quillmoor::native
