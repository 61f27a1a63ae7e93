#include "Helper/HelperLog.h"

#include "Helper/HelperQueryCodec.h"

namespace quillmoor::core {

HelperLog::Ring &HelperLog::shared() {
    static Ring ring(SystemWallClock::instance(), SyslogSink::instance(), capacity);
    return ring;
}

void HelperLog::info(const QString &category, const QString &message) { shared().write(Level::info, category, message); }
void HelperLog::warning(const QString &category, const QString &message) {
    shared().write(Level::warning, category, message);
}
void HelperLog::error(const QString &category, const QString &message) { shared().write(Level::error, category, message); }
std::vector<HelperLog::Entry> HelperLog::recentEntries() { return shared().entries(); }

QString HelperLog::queryFinishedMessage(const char *kind, int32_t pid, const CapabilityState &state) {
    return QStringLiteral("%1 pid=%2 \u2192 %3").arg(QString::fromLatin1(kind)).arg(pid).arg(HelperQueryCodec::describe(state));
}

QString HelperLog::connectionRejectedMessage(const QString &reason) {
    return QStringLiteral("rejected connection: ") + reason;
}

void HelperLog::queryFinished(const char *kind, int32_t pid, const CapabilityState &state) {
    info(QStringLiteral("query"), queryFinishedMessage(kind, pid, state));
}

void HelperLog::connectionRejected(const QString &reason) {
    warning(QStringLiteral("xpc"), connectionRejectedMessage(reason));
}

}  // namespace quillmoor::core
