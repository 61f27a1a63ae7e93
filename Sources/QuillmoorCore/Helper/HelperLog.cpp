/*
 * Keeps the helper's recent log lines in two rings, one for its own actions and one for lines that
 * peers cause, and passes them on to the system log. Text is escaped and cut before it reaches a
 * ring. Peer lines additionally go through a rate limiter that is told the peer's uid.
 * recentEntries merges both rings into one list by time.
 */
#include "Helper/HelperLog.h"

#include <algorithm>
#include <syslog.h>
#include <utility>

#include "Helper/HelperQueryCodec.h"
#include "Logging/SystemLogMessageHandler.h"

namespace quillmoor::core {
namespace {

// syslog under facility daemon, whatever openlog said: the helper is a system service. The format stays
// constant, so a "%n" in a message is printed, never interpreted.
class DaemonSyslogSink final : public SystemLogSink {
public:
    // The byte arrays are named so that their buffers live until syslog returns.
    void write(SystemLogType type, const QString &category, const QString &message) override {
        const int priority = HelperLog::syslogPriority(type);
        const QByteArray cat = category.toUtf8();
        const QByteArray msg = message.toUtf8();
        syslog(priority, "[%s] %s", cat.constData(), msg.constData());
    }
};

// Control characters and the Unicode line and paragraph separators could break one entry into
// several lines or upset a terminal. The backslash is included so that a typed "\x0a" stays
// distinct from an escaped newline.
bool needsEscape(char32_t c) {
    return c < 0x20 || (c >= 0x7f && c <= 0x9f) || c == 0x2028 || c == 0x2029 || c == '\\';
}

void write(HelperLog::Ring &ring, HelperLog::Level level, const QString &category, const QString &message) {
    ring.write(level, HelperLog::escaped(category, HelperLog::maxCategoryChars),
               HelperLog::escaped(message, HelperLog::maxMessageChars));
}

}  // namespace

// Every type but info is sent as a warning. Giving the facility in the priority overrides the
// default set by openlog.
int HelperLog::syslogPriority(SystemLogType type) {
    return (type == SystemLogType::info ? LOG_INFO : LOG_WARNING) | LOG_DAEMON;
}

SystemLogSink &HelperLog::systemLog() {
    static DaemonSyslogSink sink;
    return sink;
}

// Both rings hand their lines to Qt's logging, so QT_LOGGING_RULES filters them; the helper's message
// handler writes them to the journal.
HelperLog::Ring &HelperLog::actions() {
    static Ring ring(SystemWallClock::instance(), QtLoggingSink::instance(), capacity);
    return ring;
}

// Separate from actions(), so that lines provoked by peers take no room from the record of what
// the helper did.
HelperLog::Ring &HelperLog::peers() {
    static Ring ring(SystemWallClock::instance(), QtLoggingSink::instance(), capacity);
    return ring;
}

// Built on the first call, over peers(), with its limits fixed from then on; setPeerFloodTimer and
// endPeerFlood act on this same object.
HelperPeerLog &HelperLog::peerLog() {
    static HelperPeerLog log(peers(), {peerBurst, peerLinesPerSecond, peerTotalBurst, peerTotalLinesPerSecond},
                             [] { return HelperPeerLog::Clock::now(); });
    return log;
}

void HelperLog::setPeerFloodTimer(HelperPeerLog::Timer timer) { peerLog().setTimer(std::move(timer)); }

void HelperLog::endPeerFlood() { peerLog().endFlood(); }

void HelperLog::info(const QString &category, const QString &message) { write(actions(), Level::info, category, message); }
void HelperLog::warning(const QString &category, const QString &message) {
    write(actions(), Level::warning, category, message);
}
void HelperLog::error(const QString &category, const QString &message) { write(actions(), Level::error, category, message); }

// Escapes here because this path goes through the limiter and not through the local write
// function.
void HelperLog::fromPeer(uint32_t peerUid, Level level, const QString &category, const QString &message) {
    peerLog().write(peerUid, level, escaped(category, maxCategoryChars), escaped(message, maxMessageChars));
}

std::vector<HelperLog::Entry> HelperLog::recentEntries() {
    std::vector<Entry> kept = actions().entries();
    const std::vector<Entry> fromPeers = peers().entries();
    // Kept as an index, because the insert may reallocate and invalidate iterators.
    const auto middle = static_cast<std::ptrdiff_t>(kept.size());
    kept.insert(kept.end(), fromPeers.begin(), fromPeers.end());
    // Relies on each ring giving its entries in time order. The merge is stable, so of two entries
    // with the same timestamp the helper's own comes first.
    std::inplace_merge(kept.begin(), kept.begin() + middle, kept.end(),
                       [](const Entry &a, const Entry &b) { return a.timestamp < b.timestamp; });
    return kept;
}

// The limit counts characters of the input, not of the escaped result. With maxChars 3, "a",
// newline, "b", "c" becomes a\x0ab followed by an ellipsis; exactly three characters get no
// ellipsis.
QString HelperLog::escaped(const QString &text, int maxChars) {
    QString out;
    out.reserve(std::min<qsizetype>(text.size(), maxChars) + 8);
    int written = 0;
    // Going by code points keeps a surrogate pair together and counts it as one character.
    for (const char32_t c : text.toUcs4()) {
        if (written >= maxChars) {
            out += QChar(0x2026);
            break;
        }
        if (!needsEscape(c)) {
            out += QString::fromUcs4(&c, 1);
        } else if (c == '\\') {
            out += QStringLiteral("\\\\");
        } else if (c <= 0xff) {
            out += QStringLiteral("\\x%1").arg(static_cast<uint32_t>(c), 2, 16, QLatin1Char('0'));
        } else {
            out += QStringLiteral("\\u%1").arg(static_cast<uint32_t>(c), 4, 16, QLatin1Char('0'));
        }
        ++written;
    }
    return out;
}

// Counts UTF-16 units, unlike escaped, and the ellipsis comes on top of maxChars. maxChars must be
// at least 1 when the text is longer than it. With maxChars 5 and a surrogate pair at indexes 4
// and 5, the cut moves back to 4.
QString HelperLog::shortened(const QString &text, int maxChars) {
    if (text.size() <= maxChars) return text;
    qsizetype cut = maxChars;
    if (text.at(cut - 1).isHighSurrogate()) --cut;  // never half a character
    return text.left(cut) + QChar(0x2026);
}

// The state's description is filled in last, so a "%1" in it is not taken for a marker.
QString HelperLog::queryFinishedMessage(const char *kind, int32_t pid, const CapabilityState &state) {
    return QStringLiteral("%1 pid=%2 \u2192 %3").arg(QString::fromLatin1(kind)).arg(pid).arg(HelperQueryCodec::describe(state));
}

QString HelperLog::connectionRejectedMessage(const QString &reason) {
    return QStringLiteral("rejected connection: ") + reason;
}

// Goes to the actions ring through info, so finished queries are not subject to the peer limits.
void HelperLog::queryFinished(const char *kind, int32_t pid, const CapabilityState &state) {
    info(QStringLiteral("query"), queryFinishedMessage(kind, pid, state));
}

void HelperLog::connectionRejected(uint32_t peerUid, const QString &reason) {
    refusal(peerUid, QStringLiteral("xpc"), connectionRejectedMessage(reason));
}

}  // namespace quillmoor::core
