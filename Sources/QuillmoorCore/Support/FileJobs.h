// Where jobs go that open, stat or read a file which may never answer: an executable on a hung FUSE or
// network mount, a document on a stalled share. Qt's global pool is shared by everyone, so one job stuck
// there starves the rest; this worker is the native library's stall-tolerant one, with its own threads.
#pragma once

#include <QString>

#include <functional>

namespace quillmoor::core::FileJobs {

// Queues `job` behind the earlier jobs of `lane` (use the file's path: one stuck file holds back only
// its own lane). Returns at once; a job that throws is ended quietly.
void post(const QString &lane, std::function<void()> job);

}  // namespace quillmoor::core::FileJobs
