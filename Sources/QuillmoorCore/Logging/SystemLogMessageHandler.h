// Routes Qt log messages of the program's own categories to the system log in the application log's line
// form, "[<subsystem>] message" (the category name without its "quillmoor." prefix). Messages of other
// categories (Qt's own, the default one) go on to the handler that was installed before.
#pragma once

#include <QString>
#include <QtGlobal>

#include "Logging/SystemLogSink.h"

namespace quillmoor::core {

class SystemLogMessageHandler {
public:
    // Process-wide: call it on the main thread before other threads log. A second call replaces the sink.
    static void install(SystemLogSink &sink);

    // What the installed handler does with one message; false when the category is not one of the program's.
    // Debug and info lines are written with the info type, warnings and worse with the error type.
    static bool route(QtMsgType type, const char *category, const QString &message, SystemLogSink &sink);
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
