// Runs jobs that touch files which may never answer (an executable on a hung network or FUSE mount).
// A thread blocked in such a call cannot be woken or cancelled, so the worker never waits for one.
// Jobs are queued per lane (for executables, the device the file lives on) and the jobs of one lane run
// one after another, so a lane never holds more than one thread. A lane whose job has run longer than
// the stall limit is stalled: its thread leaves the pool (the other lanes keep every thread of it), its
// queued jobs are dropped and new ones are refused at once, until that job returns, if it ever does.
// Only a lane whose job ended before it stalled counts as seen to answer. Reserved lanes (the device of
// the installed programs, the sockets') always get a thread, one beyond the pool when the other lanes
// hold all of it, and one job that overruns on them holds back only its party's jobs there, not the lane.
// A job may name its party: the owner of the process whose files it reads. A party whose jobs have
// overrun on several devices is refused on every other one, so that what one user's file systems hold
// back is that user's, never another's answer. Neither destruction nor program exit waits for a job
// under way.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Clock.h"

namespace quillmoor::native {

class StallTolerantWorker {
public:
    // The name its threads carry (at most the 15 bytes Linux allows), so a thread list tells them apart.
    static constexpr const char *kThreadName = "qlm-file-worker";

    // Whose files a job reads: the uid owning the process asked about, or no one in particular.
    using Party = int64_t;
    static constexpr Party kNoParty = -1;

    struct Options {
        // Longer than a slow but answering job takes (a package lookup that misses reads every list), so
        // that only a device that hangs is refused.
        uint64_t stallAfterNs = 2'000'000'000;
        size_t maxThreads = 8;          // threads serving lanes that have not stalled
        size_t maxStalledThreads = 16;  // threads left behind on stalled lanes, beyond those
        // Jobs of one party that may overrun at once before its jobs are refused on every lane but the
        // reserved ones; 0: no bound of its own. Jobs of no party have only the bound above.
        size_t maxStalledJobsPerParty = 4;
        size_t maxQueuedJobs = 256;     // jobs waiting in all lanes; 0: no bound
        // Whether a lane whose job overran is refused until that job returns. Without it a long job only
        // leaves the pool, and its lane's later jobs wait for it.
        bool refuseStalledLanes = true;
        // Lanes that always get a thread (beyond maxThreads if need be) and are never refused for want of
        // threads or queue room (they hold at most maxQueuedJobs). A job that overruns on one leaves its
        // thread behind and bars only its own party there until it returns; the lane goes on with the
        // next job. Only when no more threads may be left behind is the lane refused while it stalls.
        std::vector<std::string> reservedLanes;
    };

    // `clock` must outlive every job the worker starts.
    StallTolerantWorker(const Clock &clock, Options options);
    explicit StallTolerantWorker(const Clock &clock) : StallTolerantWorker(clock, Options{}) {}
    ~StallTolerantWorker();
    StallTolerantWorker(const StallTolerantWorker &) = delete;
    StallTolerantWorker &operator=(const StallTolerantWorker &) = delete;

    // Queues `job` behind the earlier jobs of `lane`; false when it is refused (its lane has stalled, the
    // queue is full, or too many threads are left behind to risk a lane never seen to answer). A job that
    // throws is ended quietly. `dropped`, if given, runs instead when the job will never run (its lane
    // stalled while it waited, or the worker went).
    bool post(const std::string &lane, std::function<void()> job, std::function<void()> dropped = nullptr,
              Party party = kNoParty);
    // Marks lanes whose job has overrun as stalled, and starts a thread for the lanes waiting behind
    // them. Posting does this too; callers that wait for a result call it while they wait.
    void checkStalls();

    // Runs `job` and waits for it at most `timeoutNs`: false when it has not finished by then, or was
    // refused or dropped (it may still run to its end, if it has one, so anything it shares must be held
    // by the job itself).
    bool runWithin(const std::string &lane, std::function<void()> job, uint64_t timeoutNs, Party party = kNoParty);
    struct LaneJob {
        std::string lane;
        std::function<void()> job;
        Party party = kNoParty;
    };
    // The same for jobs of several lanes at once, all waited for together at most `timeoutNs`: whether
    // each finished, in the order given.
    std::vector<bool> runAllWithin(std::vector<LaneJob> jobs, uint64_t timeoutNs);

    // Threads alive, stalled ones included (for tests).
    size_t threadCount() const;
    // Waits until no job is queued or running, at most `timeoutNs`: false on time-out (for tests).
    bool waitIdle(uint64_t timeoutNs) const;

    // The program's worker for executable files: never destroyed, so exit waits for nothing. Its
    // reserved lanes are those of the device of the installed programs and the sockets' lane.
    static const std::shared_ptr<StallTolerantWorker> &shared();
    // The lanes of the device that holds the installed programs (/usr/bin and /), in both namings that
    // lanes are given by (a stat's device, a mount's).
    static std::vector<std::string> installedProgramsLanes();

private:
    struct Shared;
    std::shared_ptr<Shared> shared_;
};

}  // namespace quillmoor::native
