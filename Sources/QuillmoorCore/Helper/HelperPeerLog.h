// The helper's lines about what a peer caused without authorisation (pings, refusals, bad frames): a
// ring of their own, at a bounded rate per peer uid and a few lines a second in all. A flood's dropped
// lines are counted: the next line let through says how many, and when the flood ends a timer on the
// helper's loop writes one summary of whatever is still untold, so the count never waits for a peer
// that has gone quiet.
#pragma once

#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "Logging/AppLog.h"

namespace quillmoor::core {

// Per-uid token bucket: `burst` lines at once, then `perSecond`. Thread-safe.
class HelperLogRateLimit {
public:
    using Clock = std::chrono::steady_clock;

    HelperLogRateLimit(double burst, double perSecond);
    // Nothing when the line must be dropped; else how many lines of this uid were dropped before it.
    // `lines` is how many lines a drop counts for.
    std::optional<uint64_t> admit(uint32_t uid, Clock::time_point now, uint64_t lines = 1);
    // The drops not yet told, per uid, which count as told from now on.
    std::vector<std::pair<uint32_t, uint64_t>> takeDropped();

private:
    struct Bucket {
        double tokens = 0;
        Clock::time_point last;
        uint64_t dropped = 0;
    };
    const double burst_;
    const double perSecond_;
    std::mutex lock_;
    std::map<uint32_t, Bucket> buckets_;
};

// The gate of peer lines: each uid's own bucket, then one bucket for all uids together. A line the
// shared bucket drops is counted (with what its uid had dropped before it) toward one summary, which the
// next line let through carries, or the end of the flood. Thread-safe.
class HelperPeerLogGate {
public:
    using Clock = HelperLogRateLimit::Clock;
    struct Dropped {
        uint64_t lines = 0;
        std::size_t uids = 0;
        bool operator==(const Dropped &) const = default;
    };
    struct Admitted {
        uint64_t droppedOfUid = 0;          // this uid's lines dropped by its own bucket since its last line
        std::optional<Dropped> droppedInAll;  // lines of any uid dropped by the shared bucket since the last line
    };

    HelperPeerLogGate(double burst, double perSecond, double totalBurst, double totalPerSecond);
    std::optional<Admitted> admit(uint32_t uid, Clock::time_point now);

    // A flood has ended once no line was dropped for this long: every bucket lets a line through again.
    Clock::duration quietPeriod() const { return quiet_; }
    // When the flood under way ends if no more lines are dropped; nothing when no drop is untold.
    std::optional<Clock::time_point> floodEndsAt() const;
    // Once the flood has ended (at or after floodEndsAt()), every drop not told yet, of the shared bucket
    // and of each uid's, which count as told from now on; nothing before then or when all was told.
    std::optional<Dropped> endFlood(Clock::time_point now);

private:
    HelperLogRateLimit perUid_;
    HelperLogRateLimit total_;
    const Clock::duration quiet_;
    mutable std::mutex lock_;
    uint64_t droppedLines_ = 0;
    std::set<uint32_t> droppedUids_;
    std::optional<Clock::time_point> lastDrop_;
};

class HelperPeerLog {
public:
    using Clock = HelperPeerLogGate::Clock;
    using Now = std::function<Clock::time_point()>;
    // Runs endFlood() after the delay, on the helper's loop.
    using Timer = std::function<void(std::chrono::milliseconds)>;
    struct Rates {
        double burst, perSecond, totalBurst, totalPerSecond;
    };

    HelperPeerLog(AppLog::Ring &ring, Rates rates, Now now);
    // Without a timer, a flood's drops are told only by the next line let through.
    void setTimer(Timer timer);
    // One line, already escaped.
    void write(uint32_t uid, AppLog::Level level, const QString &category, const QString &message);
    // The timer's call: writes the summary of a flood that has ended, or waits for its end again.
    void endFlood();

    static QString summary(const HelperPeerLogGate::Dropped &dropped, const Rates &rates);

private:
    void arm(Clock::duration delay);

    AppLog::Ring &ring_;
    const Rates rates_;
    const Now now_;
    HelperPeerLogGate gate_;
    std::mutex lock_;
    Timer timer_;
    bool armed_ = false;
};

}  // namespace quillmoor::core
