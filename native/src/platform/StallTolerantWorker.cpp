#include "platform/StallTolerantWorker.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <list>
#include <mutex>
#include <pthread.h>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/ExecutableLane.h"

namespace quillmoor::native {

namespace {
// How often a waiter looks at the clock again; the worker's clock may not be the one the wait uses.
constexpr auto kWaitSlice = std::chrono::milliseconds(10);
// Lanes remembered as having answered; a machine has far fewer devices.
constexpr size_t kMaxAnsweredLanes = 4096;
}  // namespace

struct StallTolerantWorker::Shared {
    struct Job {
        std::function<void()> run;
        std::function<void()> dropped;  // it will never run
        Party party = kNoParty;
    };
    struct Thread {
        bool stalled = false;     // left the pool: its lane's job overran
        bool overran = false;     // its job ran past the stall limit
        bool onReserved = false;  // its job is a reserved lane's
        Party party = kNoParty;   // its job's
    };
    struct Lane {
        std::deque<Job> pending;
        bool running = false;
        bool stalled = false;
        uint64_t since = 0;  // when the running job started
        Thread *runner = nullptr;
        // On a reserved lane: parties whose job overran there and was left behind, with how many; their
        // jobs are refused there until those return.
        std::unordered_map<Party, size_t> barred;
    };

    Shared(const Clock &c, Options o) : clock(c), options(std::move(o)) {
        if (options.maxThreads == 0) {
            options.maxThreads = 1;
        }
        reserved.insert(options.reservedLanes.begin(), options.reservedLanes.end());
    }

    const Clock &clock;
    Options options;
    std::unordered_set<std::string> reserved;
    mutable std::mutex mutex;
    std::condition_variable work;
    mutable std::condition_variable settled;  // a job ended
    std::unordered_map<std::string, Lane> lanes;
    std::deque<std::string> ready;  // lanes with a job queued and none running
    std::unordered_set<std::string> answered;
    std::unordered_map<Party, size_t> overrunByParty;  // jobs still out that overran, of a party
    std::list<Thread> threads;
    size_t pooled = 0;  // threads not stalled
    size_t stalled = 0;
    size_t waiting = 0;     // pooled threads waiting for work
    size_t busyOthers = 0;  // pooled threads running a job of a lane that is not reserved
    size_t queued = 0;      // jobs waiting in lanes that are not reserved
    bool stopping = false;

    bool idle() const { return lanes.empty(); }

    // Everything below is called with the lock held.
    bool isReserved(const std::string &lane) const { return reserved.contains(lane); }

    bool accepts(const std::string &lane, Party party) const {
        if (stopping) {
            return false;
        }
        const auto it = lanes.find(lane);
        if (options.refuseStalledLanes && it != lanes.end() && it->second.stalled) {
            return false;
        }
        if (isReserved(lane)) {
            if (options.refuseStalledLanes && it != lanes.end() && it->second.barred.contains(party)) {
                return false;
            }
            return options.maxQueuedJobs == 0 || it == lanes.end() || it->second.pending.size() < options.maxQueuedJobs;
        }
        if (options.maxQueuedJobs != 0 && queued >= options.maxQueuedJobs) {
            return false;
        }
        // A party whose files hang on several devices is not risked on another: what it holds is its own.
        if (options.refuseStalledLanes && party != kNoParty && options.maxStalledJobsPerParty != 0) {
            const auto overrun = overrunByParty.find(party);
            if (overrun != overrunByParty.end() && overrun->second >= options.maxStalledJobsPerParty) {
                return false;
            }
        }
        // With every spare thread already left behind, a lane that never answered may be one more
        // that hangs, and would take a thread of the lanes that do answer.
        return !options.refuseStalledLanes || stalled < options.maxStalledThreads || answered.contains(lane);
    }

    // A reserved lane goes first and may always run; the others share the pool's threads.
    std::deque<std::string>::iterator nextRunnable() {
        const auto reservedLane = std::find_if(ready.begin(), ready.end(), [this](const std::string &l) { return isReserved(l); });
        if (reservedLane != ready.end()) {
            return reservedLane;
        }
        return busyOthers < options.maxThreads ? ready.begin() : ready.end();
    }
    bool reservedReady() const {
        return std::any_of(ready.begin(), ready.end(), [this](const std::string &l) { return isReserved(l); });
    }

    void startThread(const std::shared_ptr<Shared> &self) {
        Thread &thread = threads.emplace_back();
        ++pooled;
        std::thread([self, &thread] {
            ::pthread_setname_np(::pthread_self(), kThreadName);
            self->run(self, thread);
        }).detach();
    }

    void wake(const std::shared_ptr<Shared> &self) {
        const bool forReserved = reservedReady();
        if (!forReserved && (ready.empty() || busyOthers >= options.maxThreads)) {
            return;
        }
        if (waiting > 0) {
            work.notify_one();
        } else if (pooled < options.maxThreads || (forReserved && pooled < options.maxThreads + reserved.size())) {
            // A reserved lane gets a thread beyond the pool when the others hold all of it.
            startThread(self);
        }
    }

    // Jobs that will never run are handed back, to be told so outside the lock.
    void checkStalls(const std::shared_ptr<Shared> &self, std::vector<Job> &givenUp) {
        const uint64_t now = clock.monotonicNanos();
        for (auto &[name, lane] : lanes) {
            if (!lane.running || lane.stalled || now - lane.since < options.stallAfterNs) {
                continue;
            }
            // It has shown that it can hang: from now on it counts as a lane never seen to answer.
            answered.erase(name);
            Thread *runner = lane.runner;
            if (runner != nullptr) {
                runner->overran = true;
                if (runner->party != kNoParty) {
                    ++overrunByParty[runner->party];
                }
            }
            // Past the bound, the thread stays counted in the pool, which is then one short.
            const bool leftBehind = runner != nullptr && stalled < options.maxStalledThreads;
            if (leftBehind) {
                runner->stalled = true;
                if (!runner->onReserved) {
                    --busyOthers;
                }
                --pooled;
                ++stalled;
            }
            if (leftBehind && options.refuseStalledLanes && isReserved(name)) {
                // The installed programs' device answers everybody else: the lane goes on without this
                // job, and only its party waits for it to return before being served there again.
                const Party party = runner->party;
                ++lane.barred[party];
                lane.running = false;
                lane.runner = nullptr;
                for (auto job = lane.pending.begin(); job != lane.pending.end();) {
                    if (job->party == party) {
                        givenUp.push_back(std::move(*job));
                        job = lane.pending.erase(job);
                    } else {
                        ++job;
                    }
                }
                if (!lane.pending.empty()) {
                    ready.push_back(name);
                }
                continue;
            }
            lane.stalled = true;
            if (options.refuseStalledLanes) {
                for (Job &job : lane.pending) {
                    givenUp.push_back(std::move(job));
                }
                if (!isReserved(name)) {
                    queued -= lane.pending.size();
                }
                lane.pending.clear();
            }
        }
        wake(self);
    }

    void run(const std::shared_ptr<Shared> &self, Thread &me) {
        std::unique_lock lock(mutex);
        bool inPool = true;
        while (inPool) {
            ++waiting;
            work.wait(lock, [this] { return stopping || nextRunnable() != ready.end(); });
            --waiting;
            if (stopping) {
                break;
            }
            const auto next = nextRunnable();
            const std::string name = std::move(*next);
            ready.erase(next);
            me.onReserved = isReserved(name);
            if (!me.onReserved) {
                ++busyOthers;
                --queued;
            }
            Lane &lane = lanes[name];
            Job job = std::move(lane.pending.front());
            lane.pending.pop_front();
            me.party = job.party;
            lane.running = true;
            lane.runner = &me;
            lane.since = clock.monotonicNanos();
            wake(self);  // another lane may be waiting for a thread of its own
            lock.unlock();
            try {
                job.run();
            } catch (...) {
                // A failed job has no result; whoever waits for it gives up at its time-out.
            }
            job = {};  // what the job holds goes before the lock is taken again
            lock.lock();
            Lane &after = lanes[name];  // the map may have been rehashed meanwhile
            if (me.overran && me.party != kNoParty) {
                if (const auto it = overrunByParty.find(me.party); it != overrunByParty.end() && --it->second == 0) {
                    overrunByParty.erase(it);
                }
            }
            if (after.runner == &me) {
                after.running = false;
                after.runner = nullptr;
                // Only an answer within the stall limit shows that the device answers.
                if (!me.overran && answered.size() < kMaxAnsweredLanes) {
                    answered.insert(name);
                }
                after.stalled = false;  // it answered after all
                if (!after.pending.empty()) {
                    ready.push_back(name);
                }
            } else if (const auto it = after.barred.find(me.party); it != after.barred.end() && --it->second == 0) {
                // Left behind on a reserved lane that went on without it: its party is served there again.
                after.barred.erase(it);
            }
            if (!after.running && after.pending.empty() && after.barred.empty()) {
                lanes.erase(name);
            }
            settled.notify_all();
            if (me.stalled) {
                // Back from a stall: the pool takes it again only if nobody took its place meanwhile.
                me.stalled = false;
                --stalled;
                inPool = pooled < options.maxThreads;
                if (inPool) {
                    ++pooled;
                }
            } else {
                if (!me.onReserved) {
                    --busyOthers;
                }
                // A thread started beyond the pool for a reserved lane goes once that lane has no more work.
                if (pooled > options.maxThreads && !reservedReady()) {
                    --pooled;
                    inPool = false;
                }
            }
            me.onReserved = false;
            me.overran = false;
            me.party = kNoParty;
            wake(self);
        }
        threads.remove_if([&me](const Thread &t) { return &t == &me; });
    }
};

StallTolerantWorker::StallTolerantWorker(const Clock &clock, Options options)
    : shared_(std::make_shared<Shared>(clock, options)) {}

StallTolerantWorker::~StallTolerantWorker() {
    std::vector<Shared::Job> dropped;
    {
        std::lock_guard lock(shared_->mutex);
        shared_->stopping = true;
        for (auto &[name, lane] : shared_->lanes) {
            for (Shared::Job &job : lane.pending) {
                dropped.push_back(std::move(job));
            }
            lane.pending.clear();
        }
        shared_->ready.clear();
        shared_->work.notify_all();
        shared_->settled.notify_all();
    }
    // Outside the lock: a dropped job's own goodbye may take locks of its own.
    for (Shared::Job &job : dropped) {
        if (job.dropped) job.dropped();
    }
}

bool StallTolerantWorker::post(const std::string &lane, std::function<void()> job, std::function<void()> dropped,
                               Party party) {
    std::vector<Shared::Job> droppedJobs;
    bool accepted = false;
    {
        std::lock_guard lock(shared_->mutex);
        shared_->checkStalls(shared_, droppedJobs);
        if (shared_->accepts(lane, party)) {
            accepted = true;
            Shared::Lane &state = shared_->lanes[lane];
            state.pending.push_back({std::move(job), std::move(dropped), party});
            if (!shared_->isReserved(lane)) {
                ++shared_->queued;
            }
            if (!state.running && state.pending.size() == 1) {
                shared_->ready.push_back(lane);
            }
            shared_->wake(shared_);
        }
    }
    for (Shared::Job &gone : droppedJobs) {
        if (gone.dropped) gone.dropped();
    }
    return accepted;
}

void StallTolerantWorker::checkStalls() {
    std::vector<Shared::Job> droppedJobs;
    {
        std::lock_guard lock(shared_->mutex);
        shared_->checkStalls(shared_, droppedJobs);
    }
    for (Shared::Job &gone : droppedJobs) {
        if (gone.dropped) gone.dropped();
    }
}

bool StallTolerantWorker::runWithin(const std::string &lane, std::function<void()> job, uint64_t timeoutNs,
                                    Party party) {
    std::vector<LaneJob> one;
    one.push_back({lane, std::move(job), party});
    return runAllWithin(std::move(one), timeoutNs).front();
}

std::vector<bool> StallTolerantWorker::runAllWithin(std::vector<LaneJob> jobs, uint64_t timeoutNs) {
    // Shared with the jobs, which may outlive this call.
    struct Done {
        std::mutex mutex;
        std::condition_variable cv;
        std::vector<bool> finished;
        size_t open = 0;  // neither finished nor dropped yet
        void mark(size_t index, bool ran) {
            std::lock_guard lock(mutex);
            finished[index] = ran;
            --open;
            cv.notify_all();
        }
    };
    auto done = std::make_shared<Done>();
    done->finished.assign(jobs.size(), false);
    done->open = jobs.size();
    for (size_t i = 0; i < jobs.size(); ++i) {
        const bool accepted = post(
            jobs[i].lane,
            [done, i, job = std::move(jobs[i].job)] {
                // Marked done even when the job throws: the waiter then finds no result, not a hang.
                struct Mark {
                    Done &d;
                    size_t index;
                    ~Mark() { d.mark(index, true); }
                } mark{*done, i};
                job();
            },
            // Never to run: nothing is worth waiting for.
            [done, i] { done->mark(i, false); }, jobs[i].party);
        if (!accepted) {
            done->mark(i, false);
        }
    }
    const Clock &clock = shared_->clock;
    const uint64_t start = clock.monotonicNanos();
    std::unique_lock lock(done->mutex);
    while (done->open > 0 && clock.monotonicNanos() - start < timeoutNs) {
        done->cv.wait_for(lock, kWaitSlice);
        lock.unlock();
        checkStalls();
        lock.lock();
    }
    return done->finished;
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
        std::vector<Shared::Job> givenUp;
        shared_->checkStalls(shared_, givenUp);
        if (!givenUp.empty()) {
            lock.unlock();
            for (Shared::Job &gone : givenUp) {
                if (gone.dropped) gone.dropped();
            }
            lock.lock();
        }
    }
    return true;
}

std::vector<std::string> StallTolerantWorker::installedProgramsLanes() {
    std::vector<std::string> lanes;
    for (const char *path : {"/usr/bin", "/"}) {
        for (std::string lane : {executableLaneOfOwnFile(path), executableLaneOfPath(path)}) {
            if (lane != kUnknownDeviceLane && std::find(lanes.begin(), lanes.end(), lane) == lanes.end()) {
                lanes.push_back(std::move(lane));
            }
        }
    }
    return lanes;
}

const std::shared_ptr<StallTolerantWorker> &StallTolerantWorker::shared() {
    static const auto *worker = new std::shared_ptr<StallTolerantWorker>([] {
        std::vector<std::string> reserved = installedProgramsLanes();
        reserved.emplace_back(kSocketLane);
        return std::make_shared<StallTolerantWorker>(SystemClock::instance(),
                                                     Options{.reservedLanes = std::move(reserved)});
    }());
    return *worker;
}

}  // namespace quillmoor::native
