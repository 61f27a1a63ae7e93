#include "Helper/HelperLog.h"

#include <algorithm>
#include <syslog.h>

#include "Helper/HelperQueryCodec.h"
#include "Logging/SystemLogMessageHandler.h"

namespace quillmoor::core {
namespace {

// syslog under facility daemon, whatever openlog said: the helper is a system service. The format stays
// constant, so a "%n" in a message is printed, never interpreted.
class DaemonSyslogSink final : public SystemLogSink {
public:
    void write(SystemLogType type, const QString &category, const QString &message) override {
        const int priority = HelperLog::syslogPriority(type);
        const QByteArray cat = category.toUtf8();
        const QByteArray msg = message.toUtf8();
        syslog(priority, "[%s] %s", cat.constData(), msg.constData());
    }
};

bool needsEscape(char32_t c) {
    return c < 0x20 || (c >= 0x7f && c <= 0x9f) || c == 0x2028 || c == 0x2029 || c == '\\';
}

void write(HelperLog::Ring &ring, HelperLog::Level level, const QString &category, const QString &message) {
    ring.write(level, HelperLog::escaped(category, HelperLog::maxCategoryChars),
               HelperLog::escaped(message, HelperLog::maxMessageChars));
}

}  // namespace

int HelperLog::syslogPriority(SystemLogType type) {
    return (type == SystemLogType::info ? LOG_INFO : LOG_WARNING) | LOG_DAEMON;
}

HelperLogRateLimit::HelperLogRateLimit(double burst, double perSecond) : burst_(burst), perSecond_(perSecond) {}

std::optional<uint64_t> HelperLogRateLimit::admit(uint32_t uid, Clock::time_point now, uint64_t lines) {
    std::lock_guard guard(lock_);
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

HelperPeerLogGate::HelperPeerLogGate(double burst, double perSecond, double totalBurst, double totalPerSecond)
    : perUid_(burst, perSecond), total_(totalBurst, totalPerSecond) {}

std::optional<HelperPeerLogGate::Admitted> HelperPeerLogGate::admit(uint32_t uid, Clock::time_point now) {
    const auto ofUid = perUid_.admit(uid, now);
    if (!ofUid) return std::nullopt;
    std::lock_guard guard(lock_);
    if (!total_.admit(0, now)) {
        // What this uid had dropped before is told with the summary now, as this line would have told it.
        droppedLines_ += 1 + *ofUid;
        if (droppedUids_.size() < 4096) droppedUids_.insert(uid);
        return std::nullopt;
    }
    Admitted admitted{*ofUid, std::nullopt};
    if (droppedLines_ > 0) {
        admitted.droppedInAll = Dropped{std::exchange(droppedLines_, 0), droppedUids_.size()};
        droppedUids_.clear();
    }
    return admitted;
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

HelperLog::Ring &HelperLog::peers() {
    static Ring ring(SystemWallClock::instance(), QtLoggingSink::instance(), capacity);
    return ring;
}

HelperPeerLogGate &HelperLog::peerGate() {
    static HelperPeerLogGate gate(peerBurst, peerLinesPerSecond, peerTotalBurst, peerTotalLinesPerSecond);
    return gate;
}

void HelperLog::info(const QString &category, const QString &message) { write(actions(), Level::info, category, message); }
void HelperLog::warning(const QString &category, const QString &message) {
    write(actions(), Level::warning, category, message);
}
void HelperLog::error(const QString &category, const QString &message) { write(actions(), Level::error, category, message); }

void HelperLog::fromPeer(uint32_t peerUid, Level level, const QString &category, const QString &message) {
    const auto admitted = peerGate().admit(peerUid, HelperPeerLogGate::Clock::now());
    if (!admitted) return;
    if (const auto &all = admitted->droppedInAll) {
        peers().write(Level::warning, QStringLiteral("xpc"),
                      QStringLiteral("%1 peer lines of %2 uids dropped: more than %3 a second in all")
                          .arg(all->lines)
                          .arg(all->uids)
                          .arg(peerTotalLinesPerSecond));
    }
    QString line = escaped(message, maxMessageChars);
    if (admitted->droppedOfUid > 0) {
        line += QStringLiteral(" (%1 earlier lines of uid %2 dropped)").arg(admitted->droppedOfUid).arg(peerUid);
    }
    peers().write(level, escaped(category, maxCategoryChars), line);
}

std::vector<HelperLog::Entry> HelperLog::recentEntries() {
    std::vector<Entry> kept = actions().entries();
    const std::vector<Entry> fromPeers = peers().entries();
    const auto middle = static_cast<std::ptrdiff_t>(kept.size());
    kept.insert(kept.end(), fromPeers.begin(), fromPeers.end());
    std::inplace_merge(kept.begin(), kept.begin() + middle, kept.end(),
                       [](const Entry &a, const Entry &b) { return a.timestamp < b.timestamp; });
    return kept;
}

QString HelperLog::escaped(const QString &text, int maxChars) {
    QString out;
    out.reserve(std::min<qsizetype>(text.size(), maxChars) + 8);
    int written = 0;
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

QString HelperLog::shortened(const QString &text, int maxChars) {
    if (text.size() <= maxChars) return text;
    qsizetype cut = maxChars;
    if (text.at(cut - 1).isHighSurrogate()) --cut;  // never half a character
    return text.left(cut) + QChar(0x2026);
}

QString HelperLog::queryFinishedMessage(const char *kind, int32_t pid, const CapabilityState &state) {
    return QStringLiteral("%1 pid=%2 \u2192 %3").arg(QString::fromLatin1(kind)).arg(pid).arg(HelperQueryCodec::describe(state));
}

QString HelperLog::connectionRejectedMessage(const QString &reason) {
    return QStringLiteral("rejected connection: ") + reason;
}

void HelperLog::queryFinished(const char *kind, int32_t pid, const CapabilityState &state) {
    info(QStringLiteral("query"), queryFinishedMessage(kind, pid, state));
}

void HelperLog::connectionRejected(uint32_t peerUid, const QString &reason) {
    refusal(peerUid, QStringLiteral("xpc"), connectionRejectedMessage(reason));
}

}  // namespace quillmoor::core
