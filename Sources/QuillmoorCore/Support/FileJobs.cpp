#include "Support/FileJobs.h"

#include <cstdint>
#include <memory>

#include "platform/Clock.h"
#include "platform/StallTolerantWorker.h"

namespace quillmoor::core::FileJobs {

void post(const QString &lane, std::function<void()> job) {
    // Separate from the engine's worker: a signing read waits on that one from inside a job of this one.
    // Four threads, one per lane at a time; a slow job never makes a lane refused or dropped (a write of
    // the preferences must not be lost), it only holds back its own lane. Never destroyed, so exit waits
    // for no job.
    static native::StallTolerantWorker *const worker = new native::StallTolerantWorker(
        native::SystemClock::instance(),
        native::StallTolerantWorker::Options{.stallAfterNs = UINT64_MAX, .maxThreads = 4, .maxStalledThreads = 0,
                                             .maxQueuedJobs = 0, .refuseStalledLanes = false});
    worker->post(lane.toStdString(), std::move(job));
}

}  // namespace quillmoor::core::FileJobs
