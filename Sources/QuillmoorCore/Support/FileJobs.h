// Where jobs go that open, stat or read a file which may never answer: an executable on a hung FUSE or
// network mount, a document on a stalled share. Qt's global pool is shared by everyone, so one job stuck
// there starves the rest; this worker is the native library's stall-tolerant one, with its own threads.
#pragma once

#include <QString>

#include <chrono>
#include <functional>

namespace quillmoor::core::FileJobs {

// Queues `job` behind the earlier jobs of `lane` (use the file's path: one stuck file holds back only
// its own lane). Returns at once; a job that throws is ended quietly.
void post(const QString &lane, std::function<void()> job);

// As `post`, for a job that writes what the user asked to keep (a document, the settings): the program's
// end waits for it, see `waitForWrites`.
void postWrite(const QString &lane, std::function<void()> job);

// Waits until no write posted with `postWrite` is queued or under way, at most `limit`; false on time-out.
// The end calls it before anything else, so that a write asked for just before quitting is kept.
bool waitForWrites(std::chrono::milliseconds limit);

}  // namespace quillmoor::core::FileJobs
