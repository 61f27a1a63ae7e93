// Routes Qt log messages of the program's own categories to the system log in the application log's line
// form, "[<subsystem>] message" (the category name without its "quillmoor." prefix), and those at info or
// above to a ring of recent entries too (the application log's, in the program), so the diagnostics
// report shows them. Messages of other categories (Qt's own, the default one) go on to the handler that
// was installed before.
#pragma once

#include <QString>
#include <QtGlobal>

#include "Logging/AppLog.h"
#include "Logging/SystemLogSink.h"

namespace quillmoor::core {

class SystemLogMessageHandler {
public:
    // Process-wide: call it on the main thread before other threads log. A second call replaces the sink
    // and the ring. `recent` may be null: then nothing is kept in memory.
    static void install(SystemLogSink &sink, AppLog::Ring *recent = nullptr);

    // What the installed handler does with one message; false when the category is not one of the program's.
    // Debug and info lines are written with the info type, warnings and worse with the error type. Info
    // lines and worse are kept in `recent` (warnings as warnings, critical and fatal lines as errors),
    // except an entry a ring is mirroring through QtLoggingSink, which that ring holds already.
    static bool route(QtMsgType type, const char *category, const QString &message, SystemLogSink &sink,
                      AppLog::Ring *recent = nullptr);
};

// Hands each line to Qt's logging under the category "quillmoor.<category>" (info lines at the info level,
// the rest as warnings): the logging rules filter it, and the installed handler above writes it to the
// system log in the same form as a direct write would.
class QtLoggingSink final : public SystemLogSink {
public:
    void write(SystemLogType type, const QString &category, const QString &message) override;
    static QtLoggingSink &instance();
};

}  // namespace quillmoor::core
