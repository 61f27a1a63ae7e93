/*
 * Puts a copy in memory in front of the inner store. A save updates that copy at once and leaves
 * the record in the shared Writes block, from which a job in the lane takes it and hands it to the
 * inner store. Two counters under the block's mutex let flush, and through it the destructor, tell
 * when the saves made so far have been handed on.
 */
#include "Persistence/WriteBehindPreferencesStore.h"

#include "Support/FileJobs.h"

namespace quillmoor::core {

WriteBehindPreferencesStore::WriteBehindPreferencesStore(std::shared_ptr<PreferencesStoring> inner, QString lane,
                                                         std::chrono::milliseconds flushLimit)
    : inner_(std::move(inner)), lane_(std::move(lane)), flushLimit_(flushLimit) {}

WriteBehindPreferencesStore::~WriteBehindPreferencesStore() { flush(flushLimit_); }

AppPreferences WriteBehindPreferencesStore::load() {
    if (!current_) current_ = inner_->load();
    return *current_;
}

void WriteBehindPreferencesStore::save(const AppPreferences &preferences) {
    current_ = preferences;
    bool queued = false;
    {
        const std::lock_guard lock(writes_->mutex);
        queued = writes_->waiting.has_value();
        writes_->waiting = preferences;
        ++writes_->saved;
    }
    // A job already queued writes this newer record too.
    if (queued) return;
    // The job shares ownership of the inner store and the block, so it can still finish after a
    // destructor whose flush timed out.
    FileJobs::postWrite(lane_, [inner = inner_, writes = writes_] { writeWaiting(*inner, *writes); });
}

void WriteBehindPreferencesStore::writeWaiting(PreferencesStoring &inner, Writes &writes) {
    std::optional<AppPreferences> record;
    uint64_t upTo = 0;
    {
        const std::lock_guard lock(writes.mutex);
        // Record and count are taken under one lock: if saves 3, 4 and 5 were folded, the job
        // writes record 5 and sets done to 5.
        record.swap(writes.waiting);
        upTo = writes.saved;
    }
    if (!record) return;
    inner.save(*record);
    {
        const std::lock_guard lock(writes.mutex);
        writes.done = std::max(writes.done, upTo);
    }
    writes.written.notify_all();
}

bool WriteBehindPreferencesStore::flush(std::chrono::milliseconds limit) {
    std::unique_lock lock(writes_->mutex);
    const uint64_t wanted = writes_->saved;
    return writes_->written.wait_for(lock, limit, [&] { return writes_->done >= wanted; });
}

}  // namespace quillmoor::core
