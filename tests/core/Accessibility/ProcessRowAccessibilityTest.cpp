/*
 * Checks the spoken label of a process row against whole expected strings, so wording, order,
 * separators and number format are all fixed at once. Variants of one sleeping process, and one
 * unnamed zombie, go through the same call with different row states, marks and locales.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "../support/ProcessFixtures.h"
#include "Accessibility/ProcessRowAccessibility.h"

using namespace quillmoor::core;

namespace {

TEST(ProcessRowAccessibilityTest, LabelsSpeakTheOwnFiguresAndTheRowsMarks) {
    // 25u << 19 is 13,107,200 bytes, which is 12.5 times 1,048,576 and so reads as 12.5 MB. The
    // tree figure of 99 set below must not turn up in a label.
    ProcessSummary sleeping = quillmoor::core::testing::row(301, 1, "Safari", 12.34, 25u << 19);
    sleeping.treeCPUPercent = 99;
    ProcessSummary withGpu = sleeping;
    // Rounds to 0.0 yet is still spoken, unlike the NaN below, whose GPU part is left out of the
    // label.
    withGpu.gpuPercent = 0.04;
    ProcessSummary nanGpu = sleeping;
    nanGpu.gpuPercent = std::numeric_limits<double>::quiet_NaN();
    ProcessSummary unnamed = quillmoor::core::testing::row(-7, 1, "", 0, 0);
    unnamed.status = ProcessStatus::zombie;

    const QLocale english(QLocale::English, QLocale::UnitedStates);
    // The German label differs in the memory figure alone: 12,5 MB, while the percentages keep the
    // point.
    const QLocale german(QLocale::German, QLocale::Germany);
    const struct {
        ProcessSummary summary;
        // The state's words come last, after pinned and restricted; a live row adds none.
        RowPresentationState state;
        bool pinned, restricted;
        QLocale locale;
        const char *expected;
    } cases[] = {
        {sleeping, RowPresentationState::live, false, false, english, "Safari, PID 301, sleeping, CPU 12.3 percent, memory 12.5 MB"},
        {sleeping, RowPresentationState::live, false, false, german, "Safari, PID 301, sleeping, CPU 12.3 percent, memory 12,5 MB"},
        {withGpu, RowPresentationState::live, false, false, german,
         "Safari, PID 301, sleeping, CPU 12.3 percent, GPU 0.0 percent, memory 12,5 MB"},
        {nanGpu, RowPresentationState::live, false, false, english, "Safari, PID 301, sleeping, CPU 12.3 percent, memory 12.5 MB"},
        {sleeping, RowPresentationState::staleDead, true, true, english,
         "Safari, PID 301, sleeping, CPU 12.3 percent, memory 12.5 MB, pinned, restricted, helper required, terminated"},
        {sleeping, RowPresentationState::pendingSpawned, false, true, english,
         "Safari, PID 301, sleeping, CPU 12.3 percent, memory 12.5 MB, restricted, helper required, new process"},
        {unnamed, RowPresentationState::snapshotEnded, false, false, english,
         ", PID -7, zombie, CPU 0.0 percent, memory 0 MB, ended since snapshot"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(ProcessRowAccessibility::voiceOverLabel(c.summary, c.state, c.pinned, c.restricted, c.locale).toStdString(),
                  c.expected);
    }
}

}  // namespace
