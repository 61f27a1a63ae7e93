/*
 * Turns process figures into the texts and name cell content of an outline row and compares them
 * under the C locale, so the machine's number format has no influence. rowOf builds a summary and
 * converts it to ProcessCellInputs, and the tests then change the few fields they are about. Facts
 * about the row and settings of the session are passed separately, and dataText and nameCell
 * combine them on each call. Nothing is painted here: the results are plain strings, flags and
 * sample lists.
 */
#include <gtest/gtest.h>

#include "Localization/MemoryByteFormat.h"
#include "Localization/NetworkByteFormat.h"
#include "Outline/Cells/ProcessCellConfiguration.h"

namespace quillmoor::appkit {
namespace {

using core::NetworkThroughputStatus;
using core::ProcessStatus;
using core::RowPresentationState;

const QLocale kC(QLocale::C);

// Builds an unrestricted row with three descendants and no network rate of its own. The name
// contains %s and %n so that any use of it as a format string would show. 50u << 20 is 50 *
// 1048576 bytes.
ProcessCellInputs rowOf(ProcessStatus status = ProcessStatus::running) {
    core::ProcessSummary summary = core::ProcessSummary::make({
        .identity = {4242, 0},
        .ppid = 1,
        .uid = 1000,
        .status = status,
        .cpuPercent = 12.34,
        .gpuPercent = 0,
        .rssBytes = 50u << 20,
        .treeCPUPercent = 45.06,
        .descendantCount = 3,
        .name = QStringLiteral("worker %s %n"),
        .executablePath = QStringLiteral("/usr/bin/worker"),
    });
    ProcessCellInputs inputs = ProcessCellInputs::fromSummary(summary);
    // The history is set on the inputs after the conversion from the summary. Three samples are
    // enough for the gutter to have a line to draw.
    inputs.cpuHistory = {1, 2, 3};
    return inputs;
}

TEST(ProcessCellConfigurationTest, DataTextsOfALiveRow) {
    const ProcessCellInputs row = rowOf();
    // Throughput is switched off here so that the subtree rate at the end is seen to ignore the
    // setting.
    const ProcessCellSessionValues session{.networkThroughputEnabled = false};
    EXPECT_EQ(ProcessCellConfiguration::dataText(ProcessColumn::pid, row, session, kC), QStringLiteral("4242"));
    // Percentages are rounded to one decimal and not cut off: 12.34 becomes 12.3, while 45.06
    // below becomes 45.1.
    EXPECT_EQ(ProcessCellConfiguration::dataText(ProcessColumn::cpu, row, session, kC), QStringLiteral("12.3%"));
    EXPECT_EQ(ProcessCellConfiguration::dataText(ProcessColumn::treeCPU, row, session, kC), QStringLiteral("45.1%"));
    EXPECT_EQ(ProcessCellConfiguration::dataText(ProcessColumn::rss, row, session, kC),
              core::MemoryByteFormat::string(50u << 20, kC));
    EXPECT_EQ(ProcessCellConfiguration::dataText(ProcessColumn::started, row, session, kC), QStringLiteral("\u2014"));
    EXPECT_EQ(ProcessCellConfiguration::dataText(ProcessColumn::state, row, session, kC), QStringLiteral("running"));
    // Subtree rates show whatever the throughput setting says.
    EXPECT_EQ(ProcessCellConfiguration::dataText(ProcessColumn::treeNetIn, row, session, kC),
              core::NetworkByteFormat::rateString(0, kC));
}

TEST(ProcessCellConfigurationTest, RestrictedRowKeepsItsFiguresAndCarriesTheMark) {
    const ProcessCellInputs open = rowOf(ProcessStatus::sleeping);
    // The copy differs from the open row only in the restricted flag, so any difference in text
    // would have to come from that flag.
    ProcessCellInputs row = open;
    row.restricted = true;
    // Subprocess counts are switched on and the row has three descendants, so the empty count
    // checked at the end is caused by the restriction and not by the setting.
    const ProcessCellSessionValues session{.showSubprocessCount = true, .networkThroughputEnabled = true};
    for (ProcessColumn column : ProcessColumnLayout::allColumns()) {
        EXPECT_EQ(ProcessCellConfiguration::dataText(column, row, session, kC),
                  ProcessCellConfiguration::dataText(column, open, session, kC))
            << ProcessColumnLayout::identifier(column).toStdString();
    }
    const NameCellContent name = ProcessCellConfiguration::nameCell(row, session, kC);
    EXPECT_TRUE(name.restricted);
    EXPECT_TRUE(name.subprocessCount.isEmpty());
}

TEST(ProcessCellConfigurationTest, NetworkRateTextRules) {
    const QString zero = core::NetworkByteFormat::rateString(0, kC);
    const QString dash = QStringLiteral("\u2014");
    struct Case {
        // An optional keeps a missing reading apart from a measured 0, which decides whether the
        // later rules apply at all.
        std::optional<double> rate;
        bool enabled;
        std::optional<double> fallback;
        NetworkThroughputStatus status;
        QString expected;
    };
    // The rules apply in order. A rate of the row's own is shown even with the setting off.
    // Without one, the setting off gives a dash although a fallback of 100 exists. With it on, the
    // fallback is used even while throttled. With no fallback the status decides: active means
    // zero traffic, and a missing nettop means nothing is known, hence the dash.
    const Case cases[] = {
        {2048.0, false, std::nullopt, NetworkThroughputStatus::disabled, core::NetworkByteFormat::rateString(2048, kC)},
        {std::nullopt, false, 100.0, NetworkThroughputStatus::active, dash},
        {std::nullopt, true, 4096.0, NetworkThroughputStatus::throttled, core::NetworkByteFormat::rateString(4096, kC)},
        {std::nullopt, true, std::nullopt, NetworkThroughputStatus::active, zero},
        {std::nullopt, true, std::nullopt, NetworkThroughputStatus::unavailableMissingNettop, dash},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ProcessCellConfiguration::networkRateText(c.rate, c.enabled, c.fallback, c.status, kC), c.expected);
    }
    ProcessCellInputs row = rowOf();
    row.throughputStatus = NetworkThroughputStatus::active;
    // The row has neither rate set, so dataText must reach the same two endings as the table: zero
    // when enabled and active, a dash when disabled.
    EXPECT_EQ(ProcessCellConfiguration::dataText(ProcessColumn::netIn, row, {.networkThroughputEnabled = true}, kC), zero);
    EXPECT_EQ(ProcessCellConfiguration::dataText(ProcessColumn::netOut, row, {.networkThroughputEnabled = false}, kC), dash);
}

TEST(ProcessCellConfigurationTest, NameCellForEachRowState) {
    struct Case {
        const char *label;
        ProcessStatus status;
        RowPresentationState state;
        bool pinned;
        bool selected;
        StatusDotKind dot;
    };
    // The dot follows the process status and not the state of the row: a dead row still shows its
    // zombie dot, and pinning or selecting adds none. Only the stopped and zombie cases expect a
    // visible dot.
    const Case cases[] = {
        {"live running", ProcessStatus::running, RowPresentationState::live, false, false, StatusDotKind::hidden},
        {"pinned and selected", ProcessStatus::sleeping, RowPresentationState::live, true, true, StatusDotKind::hidden},
        {"pending spawn", ProcessStatus::running, RowPresentationState::pendingSpawned, false, false, StatusDotKind::hidden},
        {"stale dead zombie", ProcessStatus::zombie, RowPresentationState::staleDead, false, false, StatusDotKind::zombie},
        {"snapshot ended, stopped", ProcessStatus::stopped, RowPresentationState::snapshotEnded, true, false,
         StatusDotKind::stopped},
        {"unknown status", ProcessStatus::unknown, RowPresentationState::live, false, false, StatusDotKind::hidden},
    };
    const ProcessCellSessionValues session{.activityGutter = true, .showSubprocessCount = true};
    for (const Case &c : cases) {
        ProcessCellInputs row = rowOf(c.status);
        row.rowState = c.state;
        row.pinned = c.pinned;
        row.selected = c.selected;
        const NameCellContent cell = ProcessCellConfiguration::nameCell(row, session, kC);
        EXPECT_EQ(cell.rowState, c.state) << c.label;
        EXPECT_EQ(cell.pinned, c.pinned) << c.label;
        EXPECT_EQ(cell.selected, c.selected) << c.label;
        EXPECT_EQ(cell.statusDot, c.dot) << c.label;
        EXPECT_EQ(cell.name, QStringLiteral("worker %s %n")) << c.label;  // shown as it stands
        EXPECT_EQ(cell.iconDescription, cell.name) << c.label;
        // rowOf gives three descendants and no case is restricted, so the count appears in ended
        // and pending rows as well.
        EXPECT_EQ(cell.subprocessCount, QStringLiteral("3")) << c.label;
        EXPECT_TRUE(cell.subprocessCountToolTip.contains(QStringLiteral("3"))) << c.label;
        // A leftover %1 would mean that the translated text was shown without its number filled
        // in.
        EXPECT_FALSE(cell.subprocessCountToolTip.contains(QStringLiteral("%1"))) << c.label;
    }
}

TEST(ProcessCellConfigurationTest, SubprocessCountAndGutterFollowTheSession) {
    ProcessCellInputs row = rowOf();
    EXPECT_TRUE(ProcessCellConfiguration::nameCell(row, {.showSubprocessCount = false}, kC).subprocessCount.isEmpty());
    // A process without descendants gets an empty text and not "0", even with the setting on.
    row.descendantCount = 0;
    EXPECT_TRUE(ProcessCellConfiguration::nameCell(row, {.showSubprocessCount = true}, kC).subprocessCount.isEmpty());

    // The row still has its three samples, so the empty list here comes from the setting alone.
    NameCellContent off = ProcessCellConfiguration::nameCell(row, {.activityGutter = false}, kC);
    EXPECT_FALSE(off.activityGutterEnabled);
    EXPECT_TRUE(off.gutterSamples.isEmpty());
    EXPECT_EQ(ProcessCellConfiguration::nameCell(row, {.activityGutter = true}, kC).gutterSamples, (QList<double>{1, 2, 3}));
    // One sample separates the two answers: the enabled flag, which reserves the space, follows
    // the session, while the samples also depend on there being enough of them for a line.
    row.cpuHistory = {5};
    const NameCellContent oneSample = ProcessCellConfiguration::nameCell(row, {.activityGutter = true}, kC);
    EXPECT_TRUE(oneSample.activityGutterEnabled);  // keeps its room
    EXPECT_TRUE(oneSample.gutterSamples.isEmpty());  // but draws nothing
}

}  // namespace
}  // namespace quillmoor::appkit
