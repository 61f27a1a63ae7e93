/*
 * Checks the plain-text diagnostics report that AppDiagnosticsBuilder assembles from a coordinator
 * snapshot, optional helper text, optional poll timing and a set of sources. Local helpers supply
 * a fixed clock, log and counters, so the text can be compared exactly, either whole against a
 * fixture or by selected lines. Some cases build without sources and so read the process-wide log
 * and poll counters; the counter case resets that shared state before and after recording.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QLocale>
#include <QTimeZone>

#include "../support/FixedWallClock.h"
#include "Diagnostics/AppDiagnosticsBuilder.h"
#include "Instrumentation/PollPipelineCounters.h"
#include "TestPaths.h"

using namespace quillmoor::core;

namespace {

QDateTime at(qint64 unixMs) { return QDateTime::fromMSecsSinceEpoch(unixMs, QTimeZone::utc()); }

// A fixture that cannot be opened comes back as an empty string, so callers must reject an empty
// result before comparing, or a missing file would look like a text mismatch.
QString golden(const char *name) {
    QFile file(QString::fromStdString(quillmoor::testing::testSourceDir() + "/tests/core/Diagnostics/fixtures/") + QString::fromLatin1(name));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The numeric fields hold different values, so a report line that picks up the wrong field shows
// in the golden comparison.
AppCoordinatorSnapshot fullSnapshot() {
    NetworkThroughputDiagnostics net;
    net.samplerMode = QStringLiteral("quillmoor-netstat");
    net.lastSampleDurationMs = 12;
    net.lastSuccessfulSampleAgeMs = 2500;
    net.parsedRowCount = 340;
    net.unattributedRowCount = 2;
    net.droppedSampleCount = 5;
    net.parseFailureCount = 1;
    net.timeoutCount = 3;
    net.consecutiveFailureCount = 77;  // not printed
    net.restartCount = 88;             // not printed
    net.lastPublicError = QStringLiteral("stalled for 2 s");
    return {QStringLiteral("1.5.1-beta.6"), 1000, QStringLiteral("backgroundVisible"), 1234, true, 17, true,
            NetworkThroughputStatus::throttled, net};
}

// Log and counters are captured by value, so later changes to the caller's objects do not reach
// the callbacks. The clock is kept as a bare pointer and must outlive the use of the returned
// sources.
AppDiagnosticsBuilder::Sources sources(const quillmoor::testing::FixedWallClock &clock, std::vector<AppLog::Entry> log,
                                       AppDiagnosticsPollCounters counters = {}) {
    AppDiagnosticsBuilder::Sources s;
    s.clock = &clock;
    s.pollCounters = [counters] { return counters; };
    s.appLog = [log] { return log; };
    return s;
}

TEST(AppDiagnosticsReportTest, FullReportMatchesTheGoldenText) {
    quillmoor::testing::FixedWallClock clock(1'700'000'000'042);
    // The %n and %1 must survive as message text: a QString::arg call over text that already holds
    // the message would replace the %1.
    const std::vector<AppLog::Entry> log = {
        {at(1'699'999'999'000), AppLog::Level::info, QStringLiteral("app"), QStringLiteral("started")},
        {at(1'699'999'999'500), AppLog::Level::warning, QStringLiteral("poll"), QStringLiteral("slow poll %n %1")},
        {at(1'700'000'000'001), AppLog::Level::error, QStringLiteral("poll"), QStringLiteral("engine failed:\nsecond line")},
    };
    const AppDiagnosticsPollCounters counters{1000000, 3, 2, 9, 4, 5, 6, 7, 8, QStringLiteral("tooManyOperations")};
    const auto report = AppDiagnosticsBuilder::build(fullSnapshot(), QStringLiteral("Quillmoor Helper — Diagnostics\nVersion: 1.5.1"),
                                                     PollPhaseTiming{UINT64_MAX, 1, 0}, sources(clock, log, counters));
    const QString expected = golden("full-report.txt");
    ASSERT_FALSE(expected.isEmpty());
    EXPECT_EQ(report.plainText().toStdString(), expected.toStdString());

    // The German locale would group the counter 1000000 as 1.000.000, so locale-dependent
    // formatting would fail here. The default locale is process-wide and has to be put back for
    // later tests; EXPECT, unlike ASSERT, lets the run reach that line.
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(report.plainText().toStdString(), expected.toStdString());
    QLocale::setDefault(previous);
}

TEST(AppDiagnosticsReportTest, OptionalSectionsAndLinesDisappearEntirely) {
    quillmoor::testing::FixedWallClock clock(1'700'000'000'000);
    AppCoordinatorSnapshot snapshot;
    snapshot.appVersion = QStringLiteral("0.1.0");
    snapshot.pollingIntervalMs = 250;
    snapshot.pollingPresentationState = QStringLiteral("active");
    const auto report = AppDiagnosticsBuilder::build(snapshot, std::nullopt, std::nullopt, sources(clock, {}));
    const QString text = report.plainText();
    // Ending on this counter, with no trailing newline, shows that no fallback line, timing
    // section or log section follows it.
    EXPECT_TRUE(text.endsWith(QStringLiteral("\nInspector detail refreshes: 0"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("\nSampler mode: \nParsed rows (last sample): 0\n")));
    for (const char *absent : {"Last sample duration", "Last successful sample age", "Last error", "Last tree patch fallback",
                               "[Last engine poll", "[App log", "---"})
        EXPECT_FALSE(text.contains(QString::fromUtf8(absent))) << absent;
    EXPECT_TRUE(text.startsWith(QStringLiteral("Quillmoor Explorer — Application Diagnostics\nGenerated: 2023-11-14T22:13:20.000Z\n\n[Runtime]\n")));
}

TEST(AppDiagnosticsReportTest, PrintsOnlyTheLast80LogEntries) {
    quillmoor::testing::FixedWallClock clock;
    std::vector<AppLog::Entry> log;
    for (int i = 1; i <= 300; ++i)
        log.push_back({at(1'700'000'000'000 + i), AppLog::Level::info, QStringLiteral("poll"), QStringLiteral("entry %1").arg(i)});
    const QString text = AppDiagnosticsBuilder::build({}, std::nullopt, std::nullopt, sources(clock, log)).plainText();
    const QStringList lines = text.split(QLatin1Char('\n'));
    // The header counts the 300 entries supplied, though 80 are printed. The first one printed is
    // 300 - 80 + 1 = 221, stamped 221 ms after the base time.
    const qsizetype header = lines.indexOf(QStringLiteral("[App log — recent 300]"));
    ASSERT_GE(header, 0);
    EXPECT_EQ(lines.size() - header - 1, 80);
    EXPECT_EQ(lines[header + 1], QStringLiteral("2023-11-14T22:13:20.221Z [info] poll: entry 221"));
    EXPECT_EQ(lines.last(), QStringLiteral("2023-11-14T22:13:20.300Z [info] poll: entry 300"));
}

TEST(AppDiagnosticsReportTest, AReportIsASnapshot) {
    quillmoor::testing::FixedWallClock clock(5000);
    std::vector<AppLog::Entry> log = {{at(1), AppLog::Level::info, QStringLiteral("a"), QStringLiteral("b")}};
    auto s = sources(clock, log);
    const auto report = AppDiagnosticsBuilder::build({}, std::nullopt, std::nullopt, s);
    const QString before = report.plainText();
    // The clock now reads 6000, so a report that asked it again while rendering would no longer
    // show 5000.
    clock.advanceMs(1000);
    EXPECT_EQ(report.plainText(), before);
    EXPECT_EQ(report.generatedAt(), at(5000));
    EXPECT_EQ(report.appLog(), log);
    // Without sources of its own the report reads the shared application log.
    AppLog::info(QStringLiteral("diagnostics-test"), QStringLiteral("marker"));
    const auto shared = AppDiagnosticsBuilder::build({}, std::nullopt, std::nullopt);
    // The shared log may hold entries from other tests, so the check looks at the newest one, at
    // the back.
    ASSERT_FALSE(shared.appLog().empty());
    EXPECT_EQ(shared.appLog().back().message, QStringLiteral("marker"));
}

TEST(AppDiagnosticsReportTest, ByDefaultTheCountersAreTheProgramsPollPipelineCounters) {
    PollPipelineCounters::resetForTesting();
    EXPECT_EQ(AppDiagnosticsBuilder::build({}, std::nullopt, std::nullopt).pollCounters(), AppDiagnosticsPollCounters{});

    // Calls are repeated, or given an amount, to reach the counts 1 to 8 in the order of the
    // expected struct, so a swap between any two of those eight fields fails the comparison.
    PollPipelineCounters::recordMetricRefresh();
    for (int i = 0; i < 2; ++i) PollPipelineCounters::recordStructuralReload();
    PollPipelineCounters::recordVisibleMetricRowsRefreshed(3);
    for (int i = 0; i < 4; ++i) PollPipelineCounters::recordInspectorDetailRefresh();
    for (int i = 0; i < 5; ++i) PollPipelineCounters::recordTreePatch();
    for (int i = 0; i < 6; ++i) PollPipelineCounters::recordTreePatchMove();
    PollPipelineCounters::recordTreePatchInsert(7);
    PollPipelineCounters::recordTreePatchRemove(8);
    PollPipelineCounters::recordTreePatchFallback(TreePatchFallbackReason::frozen);
    const auto report = AppDiagnosticsBuilder::build({}, std::nullopt, std::nullopt);
    // Clearing before the checks also proves that the report holds its own copy of the counts.
    PollPipelineCounters::resetForTesting();

    EXPECT_EQ(report.pollCounters(),
              (AppDiagnosticsPollCounters{1, 2, 3, 4, 5, 6, 7, 8, 1, QStringLiteral("frozen")}));
    EXPECT_TRUE(report.plainText().contains(QStringLiteral("\nInspector detail refreshes: 4"))) << report.plainText().toStdString();
}

}  // namespace
