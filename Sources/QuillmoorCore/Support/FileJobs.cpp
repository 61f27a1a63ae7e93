#include "Support/FileJobs.h"

#include <memory>

#include "platform/Clock.h"
#include "platform/StallTolerantWorker.h"

namespace quillmoor::core::FileJobs {

void post(const QString &lane, std::function<void()> job) {
    // Separate from the engine's worker: a signing read waits on that one from inside a job of this one.
    // No stall limit: a job never waits for a busy thread while there is room for another. Never destroyed,
    // so exit waits for no job.
    static native::StallTolerantWorker *const worker =
        new native::StallTolerantWorker(native::SystemClock::instance(), native::StallTolerantWorker::Options{0, 4});
    // Nothing here comes back later to look for stalls, so each job, as it starts, finds a thread for the
    // jobs queued behind it: the one it runs on may never come back.
    worker->post(lane.toStdString(), [job = std::move(job)] {
        worker->checkStalls();
        job();
    });
}

}  // namespace quillmoor::core::FileJobs
