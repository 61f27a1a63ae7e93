// The metric texts kept per process and column: made once per changed value, served while the value stays,
// and reported as changed only when the text differs.
#include <gtest/gtest.h>

#include "Outline/Cells/ProcessMetricPresentationCache.h"

using namespace quillmoor;
using namespace quillmoor::appkit;

namespace {

const core::ProcessIdentity kProcess{7, 70};

TEST(ProcessMetricPresentationCacheTest, AChangedValueIsFormattedOnceAndReportedOnlyForANewText) {
    ProcessMetricPresentationCache cache;
    const FigureContext context;
    const QString first = ProcessCellConfiguration::percentText(12.3);

    EXPECT_EQ(cache.changedText(kProcess, ProcessColumn::cpu, {.number = 12.3}, context), first);
    EXPECT_EQ(cache.formattedCount(), 1);
    // The same value: neither reported nor made again, and served as it was made.
    EXPECT_FALSE(cache.changedText(kProcess, ProcessColumn::cpu, {.number = 12.3}, context));
    EXPECT_EQ(cache.text(kProcess, ProcessColumn::cpu, {.number = 12.3}, context), first);
    EXPECT_EQ(cache.formattedCount(), 1);
    // A new value with the same text is made but not reported; one with a new text is both.
    EXPECT_FALSE(cache.changedText(kProcess, ProcessColumn::cpu, {.number = 12.31}, context));
    EXPECT_EQ(cache.changedText(kProcess, ProcessColumn::cpu, {.number = 50}, context),
              ProcessCellConfiguration::percentText(50));
    EXPECT_EQ(cache.formattedCount(), 3);
    // Served text made by the model counts as handed out: the refresh finds nothing new after it.
    EXPECT_EQ(cache.text(kProcess, ProcessColumn::rss, {.unsignedValue = 1 << 20}, context),
              ProcessCellConfiguration::bytesText(1 << 20));
    EXPECT_FALSE(cache.changedText(kProcess, ProcessColumn::rss, {.unsignedValue = 1 << 20}, context));
    // Columns are apart, and so are processes.
    EXPECT_TRUE(cache.changedText(kProcess, ProcessColumn::treeCPU, {.number = 50}, context));
    EXPECT_TRUE(cache.changedText({8, 80}, ProcessColumn::cpu, {.number = 50}, context));
}

TEST(ProcessMetricPresentationCacheTest, AnOwnRateWithoutFiguresFollowsTheSamplingState) {
    ProcessMetricPresentationCache cache;
    const core::ColumnValue none{.present = false};
    const FigureContext off{};
    const FigureContext active{true, core::NetworkThroughputStatus::active};
    EXPECT_EQ(cache.changedText(kProcess, ProcessColumn::netIn, none, off), ProcessCellConfiguration::dash());
    // The value is the same; the sampling state alone turns the dash into a zero rate.
    EXPECT_EQ(cache.changedText(kProcess, ProcessColumn::netIn, none, active), ProcessCellConfiguration::rateText(0));
    EXPECT_FALSE(cache.changedText(kProcess, ProcessColumn::netIn, {.number = 0}, active));
}

TEST(ProcessMetricPresentationCacheTest, OtherColumnsAreMadeAnewAndForgettingDropsAProcess) {
    ProcessMetricPresentationCache cache;
    EXPECT_EQ(cache.text(kProcess, ProcessColumn::pid, {.signedValue = 7}, {}), QStringLiteral("7"));
    EXPECT_FALSE(cache.contains(kProcess));
    cache.changedText(kProcess, ProcessColumn::cpu, {.number = 1}, {});
    ASSERT_TRUE(cache.contains(kProcess));
    cache.remove(kProcess);
    EXPECT_FALSE(cache.contains(kProcess));
    EXPECT_TRUE(cache.changedText(kProcess, ProcessColumn::cpu, {.number = 1}, {}));
}

}  // namespace
