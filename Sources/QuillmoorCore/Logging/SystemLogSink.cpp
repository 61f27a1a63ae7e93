#include "Logging/SystemLogSink.h"

#include <syslog.h>

namespace quillmoor::core {

void SyslogSink::write(SystemLogType type, const QString &category, const QString &message) {
    const int priority = (type == SystemLogType::info ? LOG_INFO : LOG_ERR) | LOG_USER;
    // syslog drops what its mask excludes before formatting; the format stays constant so a "%n" in a
    // message is printed, never interpreted.
    const QByteArray cat = category.toUtf8();
    const QByteArray msg = message.toUtf8();
    syslog(priority, "[%s] %s", cat.constData(), msg.constData());
}

SyslogSink &SyslogSink::instance() {
    static SyslogSink sink;
    return sink;
}

}  // namespace quillmoor::core
