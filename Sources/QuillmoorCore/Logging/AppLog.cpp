/*
 * Keeps recent log entries in a bounded ring and mirrors each written one to a sink. The static
 * writers all go through one shared ring, whose sink is Qt's logging; record() stores a line
 * without mirroring it. Entries also convert to and from JSON, where reading is strict and yields
 * nothing for an incomplete or unparsable entry.
 */
#include "Logging/AppLog.h"

#include "Logging/SystemLogMessageHandler.h"
#include "Support/IsoDate.h"

namespace quillmoor::core {

// The clock and the sink are held by reference, so both must outlive the ring. A limit of 0 is
// raised to 1 because record() takes a remainder by it and needs a slot to overwrite.
AppLog::Ring::Ring(const WallClock &clock, SystemLogSink &sink, std::size_t limit)
    : clock_(clock), sink_(sink), limit_(limit == 0 ? 1 : limit) {
    entries_.reserve(limit_);
}

void AppLog::Ring::write(Level level, const QString &category, const QString &message) {
    // record() releases the lock before the sink runs, so a sink that logs back into this ring
    // does not deadlock on the non-recursive mutex.
    record(level, category, message);
    sink_.write(level == Level::info ? SystemLogType::info : SystemLogType::error, category, message);
}

void AppLog::Ring::record(Level level, const QString &category, const QString &message) {
    Entry entry{clock_.now(), level, category, message};
    std::lock_guard guard(lock_);
    if (entries_.size() < limit_) {
        entries_.push_back(std::move(entry));
    } else {
        // Once full, the oldest slot is overwritten and the next one becomes the oldest. With a
        // limit of 3 holding A, B, C, writing D gives D, B, C with head_ at 1.
        entries_[head_] = std::move(entry);
        head_ = (head_ + 1) % limit_;
    }
}

std::vector<AppLog::Entry> AppLog::Ring::entries() const {
    std::lock_guard guard(lock_);
    std::vector<Entry> copy;
    copy.reserve(entries_.size());
    // Copying from head_ to the end and then from the start to head_ restores oldest-first order:
    // D, B, C with head_ 1 comes out as B, C, D. Before the ring is full head_ is 0 and the second
    // part is empty.
    copy.insert(copy.end(), entries_.begin() + static_cast<std::ptrdiff_t>(head_), entries_.end());
    copy.insert(copy.end(), entries_.begin(), entries_.begin() + static_cast<std::ptrdiff_t>(head_));
    return copy;
}

AppLog::Ring &AppLog::shared() {
    // Mirrored through Qt's logging, so the logging rules reach these lines too.
    static Ring ring(SystemWallClock::instance(), QtLoggingSink::instance());
    return ring;
}

void AppLog::info(const QString &category, const QString &message) { shared().write(Level::info, category, message); }
void AppLog::warning(const QString &category, const QString &message) {
    shared().write(Level::warning, category, message);
}
void AppLog::error(const QString &category, const QString &message) { shared().write(Level::error, category, message); }
std::vector<AppLog::Entry> AppLog::recentEntries() { return shared().entries(); }

QString AppLog::rawValue(Level level) {
    switch (level) {
    case Level::info: return QStringLiteral("info");
    case Level::warning: return QStringLiteral("warning");
    case Level::error: return QStringLiteral("error");
    }
    return QStringLiteral("info");
}

std::optional<AppLog::Level> AppLog::levelFromRawValue(const QString &raw) {
    // Matching goes through rawValue(), so the two directions cannot drift apart; it is exact, and
    // "Warning" is rejected.
    for (Level level : {Level::info, Level::warning, Level::error}) {
        if (raw == rawValue(level)) return level;
    }
    return std::nullopt;
}

nlohmann::json AppLog::toJson(const Entry &entry) {
    return nlohmann::json{{"timestamp", IsoDate::format(entry.timestamp, IsoDate::Precision::milliseconds).toStdString()},
                          {"level", rawValue(entry.level).toStdString()},
                          {"category", entry.category.toStdString()},
                          {"message", entry.message.toStdString()}};
}

std::optional<AppLog::Entry> AppLog::entryFromJson(const nlohmann::json &json) {
    if (!json.is_object()) return std::nullopt;
    // Every key is checked first because operator[] on a const object requires the key to exist,
    // and get<std::string>() throws on another type.
    for (const char *key : {"timestamp", "level", "category", "message"}) {
        auto it = json.find(key);
        if (it == json.end() || !it->is_string()) return std::nullopt;
    }
    auto timestamp = IsoDate::parse(QString::fromStdString(json["timestamp"].get<std::string>()));
    auto level = levelFromRawValue(QString::fromStdString(json["level"].get<std::string>()));
    if (!timestamp || !level) return std::nullopt;
    return Entry{*timestamp, *level, QString::fromStdString(json["category"].get<std::string>()),
                 QString::fromStdString(json["message"].get<std::string>())};
}

}  // namespace quillmoor::core
