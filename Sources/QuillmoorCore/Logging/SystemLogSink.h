// Where the application log's entries are mirrored: syslog in the program, a recorder in tests.
#pragma once

#include <QString>

namespace quillmoor::core {

enum class SystemLogType { info, error };

class SystemLogSink {
public:
    virtual ~SystemLogSink() = default;
    virtual void write(SystemLogType type, const QString &category, const QString &message) = 0;
};

// Writes "[category] message" to syslog; journald files it under the program's name.
class SyslogSink final : public SystemLogSink {
public:
    void write(SystemLogType type, const QString &category, const QString &message) override;
    static SyslogSink &instance();
};

}  // namespace quillmoor::core
