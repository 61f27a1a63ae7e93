// The helper's log, its remote diagnostics form and the report text built from them.
#include <gtest/gtest.h>

#include <QLoggingCategory>

#include <algorithm>
#include <chrono>
#include <vector>

#include "Helper/HelperDiagnosticsReport.h"
#include "Helper/HelperLog.h"
#include "Helper/HelperPeerLog.h"
#include "Helper/HelperRemoteDiagnostics.h"
#include "Logging/SystemLogMessageHandler.h"

namespace quillmoor::core {
namespace {

// Checks the helper's log from a single written line to the report a user can copy: the bounded
// ring, the limiter for peer lines, the JSON form and the plain text. A ring stamps entries from a
// fixed clock and passes lines on to a recording sink, so a test can compare what was kept with
// what was sent. The limiter runs on a second, hand-moved clock, and its timer requests are
// recorded while the test itself calls endFlood. The same fixed instant is used for the JSON and
// report entries, so timestamps can be compared exactly.
class FixedClock final : public WallClock {
public:
    QDateTime now() const override { return at; }
    QDateTime at = QDateTime::fromMSecsSinceEpoch(1'704'447'000'125, Qt::UTC);  // 2024-01-05T09:30:00.125Z
};

// Keeps lines in the order they arrive. It is passed by reference to a ring or to the message
// handler, so it has to outlive whichever of them writes to it.
class RecordingSink final : public SystemLogSink {
public:
    void write(SystemLogType type, const QString &category, const QString &message) override {
        lines.push_back({type, category, message});
    }
    struct Line {
        SystemLogType type;
        QString category, message;
    };
    std::vector<Line> lines;
};

TEST(HelperLog, KeepsTheNewestTwoHundredLines) {
    struct Case {
        int written;
        int firstKept;
    };
    // The first kept number is written - 200 + 1: 201 lines leave 2 to 201, and 450 leave 251 to
    // 450. 201 is the smallest count that pushes a line out.
    for (const Case &c : {Case{0, 0}, Case{201, 2}, Case{450, 251}}) {
        FixedClock clock;
        RecordingSink sink;
        HelperLog::Ring ring(clock, sink, HelperLog::capacity);
        // Each message is its own number, counted from 1, so the first and last entries show which
        // lines were dropped.
        for (int i = 1; i <= c.written; ++i) ring.write(HelperLog::Level::info, QStringLiteral("xpc"), QString::number(i));
        const auto entries = ring.entries();
        // An empty ring needs its own branch, because front() and back() on an empty container are
        // undefined.
        if (c.written == 0) {
            EXPECT_TRUE(entries.empty());
            continue;
        }
        ASSERT_EQ(entries.size(), HelperLog::capacity) << c.written;
        EXPECT_EQ(entries.front().message, QString::number(c.firstKept)) << c.written;
        EXPECT_EQ(entries.back().message, QString::number(c.written)) << c.written;
        // The ring's limit does not apply to the sink: after 450 writes it holds 450 lines while
        // the ring holds 200.
        EXPECT_EQ(sink.lines.size(), static_cast<std::size_t>(c.written));
    }
}

TEST(HelperLog, WarningsGoToTheSystemLogAsErrors) {
    FixedClock clock;
    RecordingSink sink;
    HelperLog::Ring ring(clock, sink, HelperLog::capacity);
    ring.write(HelperLog::Level::info, QStringLiteral("xpc"), QStringLiteral("ping"));
    ring.write(HelperLog::Level::warning, QStringLiteral("control"), QStringLiteral("invalid signal code 4 pid=9"));
    // An ASSERT, not an EXPECT, because the lines below index into the vector.
    ASSERT_EQ(sink.lines.size(), 2u);
    EXPECT_EQ(sink.lines[0].type, SystemLogType::info);
    EXPECT_EQ(sink.lines[1].type, SystemLogType::error);
    EXPECT_EQ(sink.lines[1].category, QStringLiteral("control"));
}

// The helper's lines travel through Qt's logging categories "quillmoor.<category>", so the logging rules
// reach them, and the installed handler writes them to the system log in the journal's line form.
TEST(HelperLog, LinesTravelThroughTheLoggingCategories) {
    // The message handler belongs to the whole process. The previous one is saved here, and Qt's
    // default takes its place until the recording handler is installed.
    const QtMessageHandler outer = qInstallMessageHandler(nullptr);
    RecordingSink sink;
    SystemLogMessageHandler::install(sink);
    HelperLog::info(QStringLiteral("lifecycle"), QStringLiteral("helper started"));
    // A refusal comes out as an error with its message unchanged, while info keeps its own type.
    HelperLog::refusal(70001, QStringLiteral("xpc"), QStringLiteral("bad frame"));
    // Filter rules are global too, so they are replaced again right after the one line they should
    // stop; otherwise later tests would run with this category switched off.
    QLoggingCategory::setFilterRules(QStringLiteral("quillmoor.query=false"));
    HelperLog::info(QStringLiteral("query"), QStringLiteral("filtered out"));
    QLoggingCategory::setFilterRules(QString());
    // Restored before the first assertion: a failing ASSERT returns at once, and the handler would
    // stay installed with a sink that no longer exists.
    qInstallMessageHandler(outer);

    // Three lines were written and two arrive, since the rule stopped the one in the query
    // category.
    ASSERT_EQ(sink.lines.size(), 2u);
    EXPECT_EQ(sink.lines[0].type, SystemLogType::info);
    // Joining category and message checks both at once, and shows that the sink gets the bare
    // category without the "quillmoor." prefix.
    EXPECT_EQ(sink.lines[0].category + sink.lines[0].message, QStringLiteral("lifecyclehelper started"));
    EXPECT_EQ(sink.lines[1].type, SystemLogType::error);
    EXPECT_EQ(sink.lines[1].category + sink.lines[1].message, QStringLiteral("xpcbad frame"));
    // The diagnostics rings keep what the rules filtered: they are the helper's own record.
    const auto entries = HelperLog::recentEntries();
    // These rings are reached without an object and may already hold lines from other tests, so
    // the line is searched for instead of counting entries.
    EXPECT_TRUE(std::any_of(entries.begin(), entries.end(),
                            [](const HelperLog::Entry &e) { return e.message == QStringLiteral("filtered out"); }));
}

TEST(HelperLog, FixedMessages) {
    // A state with a reason shows it in parentheses, one without shows its bare name. The pid is
    // printed as given, even when negative.
    EXPECT_EQ(HelperLog::queryFinishedMessage("files", 42, CapabilityState::helperRequired(QStringLiteral("protected"))),
              QStringLiteral("files pid=42 \u2192 helperRequired(protected)"));
    EXPECT_EQ(HelperLog::queryFinishedMessage("arguments", -3, CapabilityState::terminated()),
              QStringLiteral("arguments pid=-3 \u2192 terminated"));
    EXPECT_EQ(HelperLog::connectionRejectedMessage(QStringLiteral("uid=1000")), QStringLiteral("rejected connection: uid=1000"));
}

// A flood of peer lines ends without anyone speaking again: the timer on the helper's loop writes its
// summary once no line has been dropped for as long as a share takes to refill.
TEST(HelperPeerLog, AFloodIsSummedUpWhenItEndsWithoutWaitingForAnotherLine) {
    using namespace std::chrono_literals;
    // This clock only stamps entries. The limiter reads `now`, which is captured by reference, so
    // each `now +=` below moves its time.
    FixedClock wall;
    RecordingSink sink;
    HelperLog::Ring ring(wall, sink, HelperLog::capacity);
    HelperPeerLog::Clock::time_point now = HelperPeerLog::Clock::time_point{} + 1000s;
    std::vector<std::chrono::milliseconds> timers;
    // One uid may write 3 lines at once and regains 1 a second; all uids together may write 5 and
    // regain 2 a second.
    HelperPeerLog log(ring, {3, 1, 5, 2}, [&] { return now; });
    // Only records the requested delays. Nothing fires by itself, so each endFlood call below
    // plays the part of the timer.
    log.setTimer([&](std::chrono::milliseconds delay) { timers.push_back(delay); });
    const auto line = [&](uint32_t uid) { log.write(uid, HelperLog::Level::warning, QStringLiteral("xpc"), QStringLiteral("bad frame")); };

    // Four uids, three lines each at once: five let through, seven dropped by the share of all; then two
    // more of the first uid, over its own share.
    for (uint32_t uid = 1; uid <= 4; ++uid) {
        // Uid 1 gets its three lines through and uid 2 its first two, which uses up the common
        // five. The third of uid 2 and all six of uids 3 and 4 are dropped.
        for (int i = 0; i < 3; ++i) line(uid);
    }
    line(1);
    line(1);
    EXPECT_EQ(ring.entries().size(), 5u);
    ASSERT_EQ(timers, std::vector<std::chrono::milliseconds>{1000ms}) << "the timer is asked for once";

    // The timer comes while lines are still being dropped: it waits for the flood's end again.
    now += 600ms;
    // Dropped as well, since the ring stays at five: at one line a second, 600 ms do not give uid
    // 2 a whole line back. It also restarts the quiet period.
    line(2);
    // No time has passed since the last drop, so no summary is written and the timer is asked for
    // a full second again.
    log.endFlood();
    EXPECT_EQ(ring.entries().size(), 5u);
    ASSERT_EQ(timers, (std::vector<std::chrono::milliseconds>{1000ms, 1000ms}));

    // Now a whole second has passed without a drop, which is what endFlood needs to write the
    // summary.
    now += 1000ms;
    log.endFlood();
    const auto entries = ring.entries();
    ASSERT_EQ(entries.size(), 6u);
    // The ten are 7 over the common share, 2 more from uid 1 and the late one from uid 2. The
    // count covers all uids in a single line.
    EXPECT_EQ(entries.back().message,
              QStringLiteral("10 peer lines of 4 uids dropped: more than 1 a second from one uid or 2 in all"));
    EXPECT_EQ(entries.back().level, HelperLog::Level::warning);
    // Once the summary is written, no further timer is requested.
    EXPECT_EQ(timers.size(), 2u);

    // All was told: the first uid's next line carries no count, and no second summary comes.
    now += 10s;
    line(1);
    log.endFlood();
    // Five lines from the flood, the summary and this last line; the endFlood just before added
    // nothing.
    ASSERT_EQ(ring.entries().size(), 7u);
    EXPECT_EQ(ring.entries().back().message, QStringLiteral("bad frame"));
}

// Builds an entry with a fixed time and category, so entries differ only in level and message and
// can be compared whole.
HelperLog::Entry entry(HelperLog::Level level, const char *message) {
    return {QDateTime::fromMSecsSinceEpoch(1'704'447'000'125, Qt::UTC), level, QStringLiteral("xpc"), QString::fromLatin1(message)};
}

TEST(HelperRemoteDiagnostics, JsonFormBothWays) {
    const HelperRemoteDiagnostics empty{QStringLiteral("2"), {}};
    const auto emptyJson = HelperDiagnosticsCodec::encodeRemote(empty);
    ASSERT_TRUE(emptyJson);
    // No entries still gives an empty array, not a missing key; the decoder refuses a document
    // without "logEntries".
    EXPECT_EQ(*emptyJson, (nlohmann::json{{"toolVersion", "2"}, {"logEntries", nlohmann::json::array()}}));

    const HelperRemoteDiagnostics two{QStringLiteral("2"),
                                      {entry(HelperLog::Level::warning, "w"), entry(HelperLog::Level::info, "i")}};
    const auto encoded = HelperDiagnosticsCodec::encodeRemote(two);
    ASSERT_TRUE(encoded);
    EXPECT_EQ((*encoded)["logEntries"][0]["level"], "warning");
    // Seconds since 2001-01-01T00:00:00Z.
    EXPECT_DOUBLE_EQ((*encoded)["logEntries"][0]["timestamp"].get<double>(), 726'139'800.125);
    // Goes through text and back, so the milliseconds, the levels and the order of entries must
    // survive printing and parsing.
    EXPECT_EQ(HelperDiagnosticsCodec::decodeRemote(nlohmann::json::parse(encoded->dump())), two);

    // In turn: no entries key, no version, an unknown level, a timestamp that is text, and no
    // timestamp. All are well-formed JSON, so the refusal comes from the decoder, and one bad
    // entry refuses the whole document.
    for (const char *bad : {R"({"toolVersion":"2"})", R"({"logEntries":[]})",
                            R"({"toolVersion":"2","logEntries":[{"timestamp":1,"level":"debug","category":"c","message":"m"}]})",
                            R"({"toolVersion":"2","logEntries":[{"timestamp":"x","level":"info","category":"c","message":"m"}]})",
                            R"({"toolVersion":"2","logEntries":[{"level":"info","category":"c","message":"m"}]})"}) {
        EXPECT_FALSE(HelperDiagnosticsCodec::decodeRemote(nlohmann::json::parse(bad))) << bad;
    }
}

// An installed helper that is not reachable. Reachability, installed version, last error, remote
// part and missing artifacts keep their defaults, which the cases below rely on.
HelperDiagnosticsReport baseReport() {
    HelperDiagnosticsReport r;
    r.generatedAt = QDateTime::fromMSecsSinceEpoch(1'704'447'000'125, Qt::UTC);
    r.appBundlePath = QStringLiteral("/usr/bin/quillmoor");
    r.appBundleID = QStringLiteral("org.quillmoor.Explorer");
    r.appVersion = QStringLiteral("0.1.0");
    r.expectedHelperVersion = QStringLiteral("2");
    r.statusMessage = QStringLiteral("Helper is running");
    r.daemonStatusLabel = QStringLiteral("Enabled");
    r.isInstalled = true;
    r.helperToolPath = QStringLiteral("/usr/libexec/quillmoor/quillmoor-helper");
    r.serviceUnitPath = QStringLiteral("/lib/systemd/system/quillmoor-helper.socket");
    return r;
}

TEST(HelperDiagnosticsReport, PlainTextLineByLine) {
    HelperDiagnosticsReport r = baseReport();
    r.isReachable = true;
    // Equal to the expected version, hence "Version mismatch: no" in the text.
    r.installedHelperVersion = QStringLiteral("2");
    r.lastError = QStringLiteral("registration failed");
    r.remoteDiagnostics = HelperRemoteDiagnostics{QStringLiteral("2"), {entry(HelperLog::Level::warning, "rejected connection: uid=1000")}};
    // Comparing the whole text also fixes the order of sections, the blank lines between them and
    // the absence of a final newline.
    EXPECT_EQ(r.plainText(), QStringLiteral("Quillmoor Explorer \u2014 Helper Diagnostics\n"
                                            "Generated: 2024-01-05T09:30:00.125Z\n"
                                            "\n"
                                            "[App]\n"
                                            "Bundle: /usr/bin/quillmoor\n"
                                            "Bundle ID: org.quillmoor.Explorer\n"
                                            "App version: 0.1.0\n"
                                            "Expected helper version: 2\n"
                                            "\n"
                                            "[Helper status]\n"
                                            "Status: Helper is running\n"
                                            "Registration: Enabled\n"
                                            "Installed: yes\n"
                                            "Reachable: yes\n"
                                            "Helper version: 2\n"
                                            "Version mismatch: no\n"
                                            "Needs system approval: no\n"
                                            "Last error: registration failed\n"
                                            "\n"
                                            "[Install paths]\n"
                                            "Tool: /usr/libexec/quillmoor/quillmoor-helper\n"
                                            "Service unit: /lib/systemd/system/quillmoor-helper.socket\n"
                                            "Embedded install artifacts: present\n"
                                            "\n"
                                            "[Helper daemon]\n"
                                            "Reported version: 2\n"
                                            "Recent log entries: 1\n"
                                            "2024-01-05T09:30:00.125Z [warning] xpc: rejected connection: uid=1000"));
}

TEST(HelperDiagnosticsReport, OptionalLinesAndEndings) {
    struct Case {
        const char *name;
        // A plain function pointer, so the lambdas in the table cannot capture anything.
        void (*edit)(HelperDiagnosticsReport &);
        // A null pointer in this or the next two fields skips that check.
        const char *present;
        const char *absent;
        const char *lastLine;
    };
    // An empty last error drops its line, but an empty helper version still prints one; only an
    // unset version leaves it out. The last case sets the remote part without marking the helper
    // reachable, and its section is still printed.
    const Case cases[] = {
        {"empty last error", [](HelperDiagnosticsReport &r) { r.lastError = QString(); }, nullptr, "Last error:", "Embedded install artifacts: present"},
        {"no helper version", [](HelperDiagnosticsReport &) {}, nullptr, "Helper version:", "Embedded install artifacts: present"},
        {"empty helper version", [](HelperDiagnosticsReport &r) { r.installedHelperVersion = QString(); }, "\nHelper version: \n", nullptr, nullptr},
        {"two missing artifacts",
         [](HelperDiagnosticsReport &r) { r.missingInstallArtifacts = {QStringLiteral("quillmoor-helper"), QStringLiteral("quillmoor-helper.socket")}; },
         "Missing embedded artifacts: quillmoor-helper, quillmoor-helper.socket", nullptr, nullptr},
        {"reachable without remote part", [](HelperDiagnosticsReport &r) { r.isReachable = true; }, "\n\n[Helper daemon]\n", nullptr,
         "Reachable but remote diagnostics unavailable."},
        {"remote part without entries",
         [](HelperDiagnosticsReport &r) { r.remoteDiagnostics = HelperRemoteDiagnostics{QStringLiteral("2"), {}}; }, nullptr, nullptr,
         "Recent log entries: 0"},
    };
    for (const Case &c : cases) {
        // A fresh report for each case, so no edit carries over into the next.
        HelperDiagnosticsReport r = baseReport();
        c.edit(r);
        const QString text = r.plainText();
        if (c.present) {
            EXPECT_TRUE(text.contains(QString::fromUtf8(c.present))) << c.name;
        }
        if (c.absent) {
            EXPECT_FALSE(text.contains(QString::fromUtf8(c.absent))) << c.name;
        }
        if (c.lastLine) {
            // The newline in front makes the expected text match the entire last line, not just
            // its end.
            EXPECT_TRUE(text.endsWith(QLatin1Char('\n') + QString::fromUtf8(c.lastLine))) << c.name;
        }
        EXPECT_FALSE(text.endsWith(QLatin1Char('\n'))) << c.name;
    }
}

}  // namespace
}  // namespace quillmoor::core
