/*
 * Exercises the application log on two levels: a `Ring` built on a fixed clock and a recording
 * sink, and the process-wide log behind the static writers. A write to a `Ring` stores a
 * timestamped entry and sends one line to its sink, so the tests compare `entries()` with
 * `sink.lines`. The static writers add to `recentEntries()` and are mirrored through Qt logging,
 * where category filter rules apply. The shared log keeps entries from one test to the next, so
 * its tests look only at the newest one.
 */
#include <gtest/gtest.h>

#include <QLoggingCategory>

#include <map>
#include <mutex>
#include <thread>

#include "Logging/AppLog.h"
#include "../support/FixedWallClock.h"
#include "../support/RecordingLogSink.h"
#include "LogCapture.h"

using quillmoor::core::AppLog;
using quillmoor::core::SystemLogType;

namespace {

using RecordingSink = quillmoor::testing::RecordingLogSink;

TEST(AppLogTest, KeepsTheLast300OldestFirst) {
    quillmoor::testing::FixedWallClock clock;
    RecordingSink sink;
    AppLog::Ring ring(clock, sink);
    EXPECT_TRUE(ring.entries().empty());
    // 301 writes are one more than the ring holds, so message "0" is dropped and "1" becomes the
    // oldest.
    for (int i = 0; i < 301; ++i) {
        ring.write(AppLog::Level::info, QStringLiteral("poll"), QString::number(i));
        // Advancing after the write gives each entry its own millisecond: message "0" carries the
        // clock's start time and message "1" the start plus 1 ms, which is the value ending in 001
        // below.
        clock.advanceMs(1);
    }
    const auto entries = ring.entries();
    ASSERT_EQ(entries.size(), 300u);
    EXPECT_EQ(entries.front().message, QStringLiteral("1"));
    EXPECT_EQ(entries.back().message, QStringLiteral("300"));
    EXPECT_EQ(entries.front().timestamp.toMSecsSinceEpoch(), 1'700'000'000'001);
    for (std::size_t i = 1; i < entries.size(); ++i)
        EXPECT_LT(entries[i - 1].timestamp, entries[i].timestamp);
}

TEST(AppLogTest, MirrorsWarningsAndErrorsWithTheErrorType) {
    quillmoor::testing::FixedWallClock clock;
    RecordingSink sink;
    AppLog::Ring ring(clock, sink);
    // A warning and an error both reach the sink as `SystemLogType::error`; only the ring entry
    // keeps the two levels apart.
    const struct {
        AppLog::Level level;
        SystemLogType mirrored;
    } cases[] = {{AppLog::Level::info, SystemLogType::info},
                 {AppLog::Level::warning, SystemLogType::error},
                 {AppLog::Level::error, SystemLogType::error}};
    // `%n` shows that the message travels as data: a printf-style pass over it would not leave the
    // text as written.
    for (const auto &c : cases) ring.write(c.level, QStringLiteral("poll"), QStringLiteral("%n went wrong"));
    ASSERT_EQ(sink.lines.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(sink.lines[i].type, cases[i].mirrored);
        EXPECT_EQ(sink.lines[i].text, QStringLiteral("[poll] %n went wrong"));
        EXPECT_EQ(ring.entries()[i].level, cases[i].level);
    }
}

TEST(AppLogTest, ConcurrentWritersLeaveExactlyTheLast300) {
    quillmoor::testing::FixedWallClock clock;
    RecordingSink sink;
    AppLog::Ring ring(clock, sink);
    constexpr int writers = 4;
    constexpr int perWriter = 500;
    std::vector<std::thread> threads;
    // Four writers with 500 entries each make 2000 writes, so the ring overflows several times
    // while they compete for it.
    for (int w = 0; w < writers; ++w) {
        threads.emplace_back([&ring, w] {
            for (int i = 0; i < perWriter; ++i)
                ring.write(AppLog::Level::error, QString::number(w), QString::number(i));
        });
    }
    // Reads while the writers run, because the limit of 300 must hold at every moment and not only
    // after the joins.
    std::thread reader([&ring] {
        for (int i = 0; i < 200; ++i) EXPECT_LE(ring.entries().size(), 300u);
    });
    for (auto &t : threads) t.join();
    reader.join();
    const auto entries = ring.entries();
    ASSERT_EQ(entries.size(), 300u);
    // Each writer's own entries stay in its order, and the very last entry of every writer survives.
    std::map<QString, int> lastSeen;
    // Eviction takes the oldest entries first, so what remains of a writer is the tail of its
    // sequence: rising numbers that end at 499. A writer with no entry among the 300 gets no key
    // in `lastSeen`.
    for (const auto &e : entries) {
        const int n = e.message.toInt();
        auto it = lastSeen.find(e.category);
        if (it != lastSeen.end()) {
            EXPECT_LT(it->second, n);
        }
        lastSeen[e.category] = n;
    }
    for (const auto &[writer, last] : lastSeen) EXPECT_EQ(last, perWriter - 1) << writer.toStdString();
    // Eviction does not touch the mirror: all 2000 lines reached the sink.
    EXPECT_EQ(sink.lines.size(), static_cast<std::size_t>(writers * perWriter));
}

TEST(AppLogTest, SharedLogRecordsThroughTheStaticWriters) {
    const QString marker = QStringLiteral("shared-log-marker");
    AppLog::warning(QStringLiteral("test"), marker);
    const auto entries = AppLog::recentEntries();
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries.back().message, marker);
    EXPECT_EQ(entries.back().level, AppLog::Level::warning);
}

TEST(AppLogTest, TheSharedLogIsMirroredThroughQtLoggingWhereRulesFilterIt) {
    quillmoor::testing::LogCapture capture;
    AppLog::error(QStringLiteral("poll"), QStringLiteral("poll failed"));
    AppLog::info(QStringLiteral("preferences"), QStringLiteral("loaded"));
    // The rule is process-wide, so it is replaced right after the one filtered write; left in
    // place it would silence this category for later tests too.
    QLoggingCategory::setFilterRules(QStringLiteral("quillmoor.poll=false"));
    AppLog::error(QStringLiteral("poll"), QStringLiteral("filtered out"));
    QLoggingCategory::setFilterRules(QString());

    const auto poll = capture.lines("quillmoor.poll");
    ASSERT_EQ(poll.size(), 1u);
    // An `AppLog::error` arrives in Qt logging as a warning, not as a critical message.
    EXPECT_EQ(poll[0].type, QtWarningMsg);
    EXPECT_EQ(poll[0].message, QStringLiteral("poll failed"));
    const auto preferences = capture.lines("quillmoor.preferences");
    ASSERT_EQ(preferences.size(), 1u);
    EXPECT_EQ(preferences[0].type, QtInfoMsg);
    // The filter reaches the mirror only; the diagnostics report still has the entry.
    EXPECT_EQ(AppLog::recentEntries().back().message, QStringLiteral("filtered out"));
}

TEST(AppLogTest, EntryJsonNeedsAllFourKeysAndAKnownLevel) {
    // The 123 ms and the line break inside the message must both survive the round trip.
    const AppLog::Entry entry{QDateTime::fromMSecsSinceEpoch(1'700'000'000'123, QTimeZone::utc()),
                              AppLog::Level::warning, QStringLiteral("poll"), QStringLiteral("line1\nline2")};
    const auto json = AppLog::toJson(entry);
    EXPECT_EQ(AppLog::entryFromJson(json), entry);

    for (const char *missing : {"timestamp", "level", "category", "message"}) {
        auto broken = json;
        broken.erase(missing);
        EXPECT_FALSE(AppLog::entryFromJson(broken)) << missing;
    }
    // Level names match exactly: wrong case, a level the log does not have and empty text are all
    // refused.
    for (const char *level : {"Info", "debug", ""}) {
        auto broken = json;
        broken["level"] = level;
        EXPECT_FALSE(AppLog::entryFromJson(broken)) << level;
    }
}

}  // namespace
