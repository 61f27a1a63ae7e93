// The helper's own log: the newest 200 lines in memory for the diagnostics request, each mirrored to
// syslog as "[category] message".
#pragma once

#include <QString>

#include <cstdint>
#include <vector>

#include "Inspection/CapabilityState.h"
#include "Logging/AppLog.h"

namespace quillmoor::core {

class HelperLog {
public:
    using Level = AppLog::Level;
    using Entry = AppLog::Entry;
    using Ring = AppLog::Ring;

    static constexpr std::size_t capacity = 200;

    static void info(const QString &category, const QString &message);
    static void warning(const QString &category, const QString &message);
    static void error(const QString &category, const QString &message);
    static std::vector<Entry> recentEntries();

    // The fixed messages, also for tests that check what was written.
    static QString queryFinishedMessage(const char *kind, int32_t pid, const CapabilityState &state);
    static QString connectionRejectedMessage(const QString &reason);

    static void queryFinished(const char *kind, int32_t pid, const CapabilityState &state);
    static void connectionRejected(const QString &reason);

private:
    static Ring &shared();
};

}  // namespace quillmoor::core
