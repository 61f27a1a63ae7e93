// The helper's own log, mirrored through Qt's logging categories "quillmoor.<category>" and from there to
// syslog (facility daemon) as "[category] message". Two rings in
// memory feed the diagnostics request: one for what authorised callers had done (and the helper's
// own life), one for what any peer can cause without authorisation (pings, refusals, bad frames).
// A flood of the second kind therefore never evicts an entry of the first, and is logged at a bounded
// rate per peer uid and a few lines a second in all, with counts of the lines it dropped; so neither
// one uid nor many together can push every earlier peer line out of its ring within seconds. Every line has its control characters
// escaped and its length capped, so no peer-supplied text can forge a line or swamp the journal.
#pragma once

#include <QString>

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

#include "Inspection/CapabilityState.h"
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
// next line let through carries. Thread-safe.
class HelperPeerLogGate {
public:
    using Clock = HelperLogRateLimit::Clock;
    struct Dropped {
        uint64_t lines = 0;
        std::size_t uids = 0;
    };
    struct Admitted {
        uint64_t droppedOfUid = 0;          // this uid's lines dropped by its own bucket since its last line
        std::optional<Dropped> droppedInAll;  // lines of any uid dropped by the shared bucket since the last line
    };

    HelperPeerLogGate(double burst, double perSecond, double totalBurst, double totalPerSecond);
    std::optional<Admitted> admit(uint32_t uid, Clock::time_point now);

private:
    HelperLogRateLimit perUid_;
    HelperLogRateLimit total_;
    std::mutex lock_;
    uint64_t droppedLines_ = 0;
    std::set<uint32_t> droppedUids_;
};

class HelperLog {
public:
    using Level = AppLog::Level;
    using Entry = AppLog::Entry;
    using Ring = AppLog::Ring;

    static constexpr std::size_t capacity = 200;  // entries of each ring
    static constexpr int maxMessageChars = 1024;
    static constexpr int maxCategoryChars = 32;
    // Fields a peer chooses or controls (an operation name, its executable path) are cut sooner.
    static constexpr int maxFieldChars = 256;
    // Peer lines: ten at once, then one a second, per uid; twenty at once, then two a second, in all.
    static constexpr double peerBurst = 10;
    static constexpr double peerLinesPerSecond = 1;
    static constexpr double peerTotalBurst = 20;
    static constexpr double peerTotalLinesPerSecond = 2;

    // Authorised actions and the helper's own events.
    static void info(const QString &category, const QString &message);
    static void warning(const QString &category, const QString &message);
    static void error(const QString &category, const QString &message);
    // What a peer caused before or without authorisation: rate-limited per uid, kept apart.
    static void fromPeer(uint32_t peerUid, Level level, const QString &category, const QString &message);
    static void refusal(uint32_t peerUid, const QString &category, const QString &message) {
        fromPeer(peerUid, Level::warning, category, message);
    }
    // Both rings, oldest first.
    static std::vector<Entry> recentEntries();

    // `text` with backslashes doubled, control characters (C0, DEL, C1, line and paragraph separators)
    // as \xNN or \uNNNN, and cut to `maxChars` characters (an ellipsis marks the cut).
    static QString escaped(const QString &text, int maxChars = maxFieldChars);
    // The syslog priority of a line: facility daemon, as a system service's.
    static int syslogPriority(SystemLogType type);
    // Writes "[category] message" to syslog at that priority: what the helper installs as the system log of
    // its message handler.
    static SystemLogSink &systemLog();

    // `text` cut to `maxChars` characters, for a field inside a line (the line is escaped as a whole).
    static QString shortened(const QString &text, int maxChars = maxFieldChars);

    // The fixed messages, also for tests that check what was written.
    static QString queryFinishedMessage(const char *kind, int32_t pid, const CapabilityState &state);
    static QString connectionRejectedMessage(const QString &reason);

    static void queryFinished(const char *kind, int32_t pid, const CapabilityState &state);
    static void connectionRejected(uint32_t peerUid, const QString &reason);

private:
    static Ring &actions();
    static Ring &peers();
    static HelperPeerLogGate &peerGate();
};

}  // namespace quillmoor::core
