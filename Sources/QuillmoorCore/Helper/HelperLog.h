// The helper's own log, mirrored through Qt's logging categories "quillmoor.<category>" and from there to
// syslog (facility daemon) as "[category] message". Two rings in memory feed the diagnostics request:
// one for what authorised callers had done (and the helper's own life), one for what any peer can cause
// without authorisation (pings, refusals, bad frames). A flood of the second kind therefore never evicts
// an entry of the first, and is logged at a bounded rate per peer uid and a few lines a second in all,
// with counts of the lines it dropped (HelperPeerLog); so neither one uid nor many together can push
// every earlier peer line out of its ring within seconds. Every line has its control characters escaped
// and its length capped, so no peer-supplied text can forge a line or swamp the journal.
#pragma once

#include <QString>

#include <chrono>
#include <cstdint>
#include <vector>

#include "Helper/HelperPeerLog.h"
#include "Inspection/CapabilityState.h"
#include "Logging/AppLog.h"

namespace quillmoor::core {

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
    // How the helper's loop is asked to write a flood's summary once the flood has ended (it calls
    // endPeerFlood() after the delay); without it, the next peer line let through tells the count.
    static void setPeerFloodTimer(HelperPeerLog::Timer timer);
    static void endPeerFlood();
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
    static HelperPeerLog &peerLog();
};

}  // namespace quillmoor::core
