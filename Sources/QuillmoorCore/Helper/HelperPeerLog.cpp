/*
 * Limits how fast peers can write lines to a ring and accounts for the lines it drops. A line goes
 * from HelperPeerLog::write() through its uid's token bucket and then the shared one, and reaches
 * the ring only if both let it pass. Telling a count also clears it, so no drop is reported twice,
 * whether a later line or endFlood() tells it. Limiter, gate and log each have their own lock, and
 * the ring and the timer are called with none of them held.
 */
#include "Helper/HelperPeerLog.h"

#include <algorithm>

namespace quillmoor::core {
namespace {

HelperPeerLogGate::Clock::duration secondsFor(double lines, double perSecond) {
    return std::chrono::duration_cast<HelperPeerLogGate::Clock::duration>(std::chrono::duration<double>(lines / perSecond));
}

}  // namespace

HelperLogRateLimit::HelperLogRateLimit(double burst, double perSecond) : burst_(burst), perSecond_(perSecond) {}

// Tokens are refilled lazily, from the time since the uid's last call. With a burst of 10 and 1 a
// second, ten lines at once use up the bucket and the eleventh is dropped; half a second later
// there is 0.5 of a token, so another is dropped; at one second the line passes and returns 2.
std::optional<uint64_t> HelperLogRateLimit::admit(uint32_t uid, Clock::time_point now, uint64_t lines) {
    std::lock_guard guard(lock_);
    // Erasing a refilled bucket changes nothing, since a uid seen again starts with a full one. A
    // bucket with untold drops has to stay or its count would be lost, so the map can remain above
    // this size.
    if (buckets_.size() > 4096) {
        // Forget the uids that have been quiet long enough to have a full bucket again.
        const auto refill = std::chrono::duration<double>(burst_ / perSecond_);
        std::erase_if(buckets_, [&](const auto &entry) { return entry.second.dropped == 0 && now - entry.second.last >= refill; });
    }
    auto [it, fresh] = buckets_.try_emplace(uid);
    Bucket &bucket = it->second;
    if (fresh) {
        bucket.tokens = burst_;
    } else {
        const double seconds = std::chrono::duration<double>(now - bucket.last).count();
        // Threads may get here out of order, with a time before the stored one; that must add
        // nothing rather than take tokens away.
        bucket.tokens = std::min(burst_, bucket.tokens + std::max(0.0, seconds) * perSecond_);
    }
    bucket.last = now;
    if (bucket.tokens < 1) {
        bucket.dropped += lines;
        return std::nullopt;
    }
    bucket.tokens -= 1;
    return std::exchange(bucket.dropped, 0);
}

std::vector<std::pair<uint32_t, uint64_t>> HelperLogRateLimit::takeDropped() {
    std::lock_guard guard(lock_);
    std::vector<std::pair<uint32_t, uint64_t>> dropped;
    for (auto &[uid, bucket] : buckets_) {
        if (bucket.dropped > 0) dropped.emplace_back(uid, std::exchange(bucket.dropped, 0));
    }
    return dropped;
}

// The quiet period is the time the slower bucket needs to earn one token: at 1 line a second per
// uid and 2 in all, the longer of 1 s and 0.5 s, so 1 s.
HelperPeerLogGate::HelperPeerLogGate(double burst, double perSecond, double totalBurst, double totalPerSecond)
    : perUid_(burst, perSecond), total_(totalBurst, totalPerSecond),
      quiet_(std::max(secondsFor(1, perSecond), secondsFor(1, totalPerSecond))) {}

std::optional<HelperPeerLogGate::Admitted> HelperPeerLogGate::admit(uint32_t uid, Clock::time_point now) {
    const auto ofUid = perUid_.admit(uid, now);
    std::lock_guard guard(lock_);
    if (!ofUid) {
        lastDrop_ = now;
        return std::nullopt;
    }
    // The key 0 stands for no uid here: every caller uses it, so that total_ holds a single
    // bucket. Its own count of drops is left unread; droppedLines_ keeps the count that is told.
    if (!total_.admit(0, now)) {
        // What this uid had dropped before is told with the summary now, as this line would have told it.
        droppedLines_ += 1 + *ofUid;
        // The cap bounds memory only: beyond it lines are still counted, but the number of uids
        // becomes a lower bound.
        if (droppedUids_.size() < 4096) droppedUids_.insert(uid);
        lastDrop_ = now;
        return std::nullopt;
    }
    Admitted admitted{*ofUid, std::nullopt};
    if (droppedLines_ > 0) {
        admitted.droppedInAll = Dropped{std::exchange(droppedLines_, 0), droppedUids_.size()};
        droppedUids_.clear();
    }
    return admitted;
}

std::optional<HelperPeerLogGate::Clock::time_point> HelperPeerLogGate::floodEndsAt() const {
    std::lock_guard guard(lock_);
    if (!lastDrop_) return std::nullopt;
    return *lastDrop_ + quiet_;
}

std::optional<HelperPeerLogGate::Dropped> HelperPeerLogGate::endFlood(Clock::time_point now) {
    std::lock_guard guard(lock_);
    if (!lastDrop_ || now < *lastDrop_ + quiet_) return std::nullopt;
    lastDrop_.reset();
    uint64_t lines = std::exchange(droppedLines_, 0);
    std::set<uint32_t> uids = std::exchange(droppedUids_, {});
    // Lines dropped by a uid's own bucket were never added to droppedLines_, so they are collected
    // here. The set keeps a uid that lost lines to both buckets from being counted twice.
    for (const auto &[uid, count] : perUid_.takeDropped()) {
        lines += count;
        if (uids.size() < 4096) uids.insert(uid);
    }
    if (lines == 0) return std::nullopt;  // the lines let through since have told it all
    return Dropped{lines, uids.size()};
}

HelperPeerLog::HelperPeerLog(AppLog::Ring &ring, Rates rates, Now now)
    : ring_(ring), rates_(rates), now_(std::move(now)),
      gate_(rates.burst, rates.perSecond, rates.totalBurst, rates.totalPerSecond) {}

void HelperPeerLog::setTimer(Timer timer) {
    std::lock_guard guard(lock_);
    timer_ = std::move(timer);
}

QString HelperPeerLog::summary(const HelperPeerLogGate::Dropped &dropped, const Rates &rates) {
    return QStringLiteral("%1 peer lines of %2 uids dropped: more than %3 a second from one uid or %4 in all")
        .arg(dropped.lines)
        .arg(dropped.uids)
        .arg(rates.perSecond)
        .arg(rates.totalPerSecond);
}

void HelperPeerLog::write(uint32_t uid, AppLog::Level level, const QString &category, const QString &message) {
    const auto admitted = gate_.admit(uid, now_());
    if (!admitted) {
        arm(gate_.quietPeriod());
        return;
    }
    if (const auto &all = admitted->droppedInAll) {
        ring_.write(AppLog::Level::warning, QStringLiteral("xpc"), summary(*all, rates_));
    }
    QString line = message;
    if (admitted->droppedOfUid > 0) {
        line += QStringLiteral(" (%1 earlier lines of uid %2 dropped)").arg(admitted->droppedOfUid).arg(uid);
    }
    ring_.write(level, category, line);
}

void HelperPeerLog::endFlood() {
    {
        std::lock_guard guard(lock_);
        // Cleared before the gate is asked, so that this call, or a drop arriving meanwhile, can
        // arm the timer again.
        armed_ = false;
    }
    const Clock::time_point now = now_();
    if (const auto ended = gate_.endFlood(now)) {
        ring_.write(AppLog::Level::warning, QStringLiteral("xpc"), summary(*ended, rates_));
    } else if (const auto end = gate_.floodEndsAt()) {
        arm(*end - now);  // lines are still being dropped
    }
}

// At most one timer is pending, however many lines a flood drops. The callback is copied and
// called after the lock is released, because one that ran endFlood() at once would otherwise block
// on the same mutex.
void HelperPeerLog::arm(Clock::duration delay) {
    Timer timer;
    {
        std::lock_guard guard(lock_);
        if (armed_ || !timer_) return;
        armed_ = true;
        timer = timer_;
    }
    // Rounded up so the timer does not fire before the flood's end: 999.2 ms becomes 1000. An end
    // already past gives a delay of zero or less, which becomes 1 ms.
    timer(std::max(std::chrono::milliseconds(1), std::chrono::ceil<std::chrono::milliseconds>(delay)));
}

}  // namespace quillmoor::core
