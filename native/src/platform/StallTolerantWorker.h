// Runs jobs that touch files which may never answer (an executable on a hung network or FUSE mount).
// A thread blocked in such a call cannot be woken or cancelled, so the worker never waits for one:
// when every thread has been on its job for longer than the stall limit, the queue moves on to a new
// thread (up to a bound), and a stalled thread leaves once its call returns, if it ever does.
// Jobs of one lane (one file) run one after another, so one stalled file holds back only its own lane.
// Neither destruction nor program exit waits for a job under way.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/Clock.h"

namespace quillmoor::native {

class StallTolerantWorker {
public:
    struct Options {
        uint64_t stallAfterNs = 300'000'000;
        size_t maxThreads = 8;  // stalled ones included
    };

    // `clock` must outlive every job the worker starts.
    StallTolerantWorker(const Clock &clock, Options options);
    explicit StallTolerantWorker(const Clock &clock) : StallTolerantWorker(clock, Options{}) {}
    ~StallTolerantWorker();
    StallTolerantWorker(const StallTolerantWorker &) = delete;
    StallTolerantWorker &operator=(const StallTolerantWorker &) = delete;

    // Queues `job` behind the earlier jobs of `lane`. A job that throws is ended quietly.
    void post(const std::string &lane, std::function<void()> job);
    // Starts a further thread when queued jobs wait behind threads that have all stalled. Posting
    // does this too; callers that wait for a result call it while they wait.
    void checkStalls();

    // Runs `job` and waits at most `timeoutNs` for it: false when it has not finished by then (it
    // still runs to its end, if it has one, and anything it shares must be held by the job itself).
    bool runWithin(const std::string &lane, std::function<void()> job, uint64_t timeoutNs);

    // Threads alive, stalled ones included (for tests).
    size_t threadCount() const;
    // Waits until no job is queued or running, at most `timeoutNs`: false on time-out (for tests).
    bool waitIdle(uint64_t timeoutNs) const;

    // The program's worker for executable files: never destroyed, so exit waits for nothing.
    static const std::shared_ptr<StallTolerantWorker> &shared();

private:
    struct Shared;
    std::shared_ptr<Shared> shared_;
};

}  // namespace quillmoor::native
