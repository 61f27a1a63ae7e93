// The application's own log: the last 300 entries in memory for the diagnostics report, each mirrored to
// the system log through Qt's logging category "quillmoor.<category>". Lines logged straight through
// those categories at info or above join the same entries (SystemLogMessageHandler), so the report shows
// everything the program logged, not only what went through these writers.
#pragma once

#include <QDateTime>
#include <QString>

#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

#include "Logging/SystemLogSink.h"
#include "Support/WallClock.h"

namespace quillmoor::core {

class AppLog {
public:
    enum class Level { info, warning, error };

    struct Entry {
        QDateTime timestamp;
        Level level = Level::info;
        QString category;
        QString message;
        bool operator==(const Entry &) const = default;
    };

    static constexpr std::size_t capacity = 300;

    static void info(const QString &category, const QString &message);
    static void warning(const QString &category, const QString &message);
    static void error(const QString &category, const QString &message);
    static std::vector<Entry> recentEntries();

    static QString rawValue(Level level);
    static std::optional<Level> levelFromRawValue(const QString &raw);

    // Entry JSON: "timestamp" (ISO 8601, UTC, milliseconds), "level", "category", "message", all required.
    static nlohmann::json toJson(const Entry &entry);
    static std::optional<Entry> entryFromJson(const nlohmann::json &json);

    // One bounded ring; the process-wide log is one of these, tests make their own.
    class Ring {
    public:
        Ring(const WallClock &clock, SystemLogSink &sink, std::size_t limit = capacity);
        // Keeps the entry and mirrors it to the sink.
        void write(Level level, const QString &category, const QString &message);
        // Keeps the entry only: for a line already on its way to the system log.
        void record(Level level, const QString &category, const QString &message);
        std::vector<Entry> entries() const;

    private:
        const WallClock &clock_;
        SystemLogSink &sink_;
        const std::size_t limit_;
        mutable std::mutex lock_;
        std::vector<Entry> entries_;  // circular once full; head_ is the oldest
        std::size_t head_ = 0;
    };

    // The process-wide ring the writers above fill and the diagnostics report reads.
    static Ring &shared();
};

}  // namespace quillmoor::core
