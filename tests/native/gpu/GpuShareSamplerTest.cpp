#include <gtest/gtest.h>

#include "FakeClock.h"
#include "ScriptedGpuSource.h"
#include "gpu/GpuShareSampler.h"

namespace quillmoor::native {
namespace {

using quillmoor::testing::FakeClock;
using quillmoor::testing::ScriptedGpuSource;
constexpr uint64_t kSecond = 1'000'000'000u;

ProcessRecord record(int32_t pid, uint64_t start = 1000) {
    ProcessRecord r;
    r.pid = pid;
    r.start_time_unix_ms = start;
    return r;
}

std::vector<double> shares(const std::vector<ProcessRecord> &records) {
    std::vector<double> out;
    for (const auto &r : records) out.push_back(r.gpu_percent);
    return out;
}

class GpuShareSamplerTest : public ::testing::Test {
protected:
    // One poll: the clock moves by `step`, then the step runs on fresh records.
    std::vector<double> poll(GpuShareSampler &sampler, std::vector<ProcessRecord> records, uint64_t step = kSecond) {
        clock.advance(step);
        sampler.apply(records, ++counter);
        return shares(records);
    }

    FakeClock clock;
    ScriptedGpuSource source;
    uint64_t counter = 0;
};

TEST_F(GpuShareSamplerTest, SharesAreGrowthOverElapsedTimeCappedAt100) {
    GpuShareSampler sampler(source, clock, 1000);
    source.results = {GpuNanosByPid{{1, 1000}, {2, 0}, {3, 5'000'000'000}},
                      GpuNanosByPid{{1, 250'001'000}, {2, 3 * kSecond}, {3, 4'000'000'000}},
                      GpuNanosByPid{{1, 250'001'000}, {3, 4'100'000'000}}};
    const std::vector<ProcessRecord> procs = {record(1), record(2), record(3), record(4)};
    EXPECT_EQ(poll(sampler, procs), (std::vector<double>{0, 0, 0, 0}));  // baselines only
    // 25 %; several busy clients exceed the wall time: 100 %; a counter that went down: 0 %.
    EXPECT_EQ(poll(sampler, procs), (std::vector<double>{25.0, 100.0, 0.0, 0.0}));
    // The smaller value became the baseline: growth is measured from it again.
    EXPECT_EQ(poll(sampler, procs), (std::vector<double>{0.0, 0.0, 10.0, 0.0}));
}

TEST_F(GpuShareSamplerTest, FastPollsScanEveryOtherTimeAndRepeatTheShares) {
    GpuShareSampler sampler(source, clock, 500);
    source.results = {GpuNanosByPid{{1, 0}}, GpuNanosByPid{{1, kSecond / 2}}};
    const std::vector<ProcessRecord> procs = {record(1)};
    const uint64_t half = kSecond / 2;
    EXPECT_EQ(poll(sampler, procs, half), std::vector<double>{0.0});
    EXPECT_EQ(poll(sampler, procs, half), std::vector<double>{0.0});  // no scan, nothing stored yet
    EXPECT_EQ(poll(sampler, procs, half), std::vector<double>{50.0});
    EXPECT_EQ(poll(sampler, procs, half), std::vector<double>{50.0});  // repeated without a scan
    EXPECT_EQ(source.scans, 2);
}

TEST_F(GpuShareSamplerTest, AFailedScanKeepsTheLastSuccessfulBaselineAndItsTime) {
    GpuShareSampler sampler(source, clock, 1000);
    source.results = {GpuNanosByPid{{1, 0}}, std::nullopt, GpuNanosByPid{{1, kSecond}}};
    const std::vector<ProcessRecord> procs = {record(1)};
    poll(sampler, procs);
    EXPECT_EQ(poll(sampler, procs), std::vector<double>{0.0});
    // One second of GPU time over the two seconds since the last successful scan.
    EXPECT_EQ(poll(sampler, procs), std::vector<double>{50.0});
}

TEST_F(GpuShareSamplerTest, AFailedFirstScanSetsNoBaselines) {
    GpuShareSampler sampler(source, clock, 1000);
    source.results = {std::nullopt, GpuNanosByPid{{1, 40 * kSecond}}, GpuNanosByPid{{1, 40 * kSecond + kSecond / 10}}};
    const std::vector<ProcessRecord> procs = {record(1)};
    EXPECT_EQ(poll(sampler, procs), std::vector<double>{0.0});
    // Forty seconds of history are a baseline, not a burst.
    EXPECT_EQ(poll(sampler, procs), std::vector<double>{0.0});
    EXPECT_EQ(poll(sampler, procs), std::vector<double>{10.0});
}

TEST_F(GpuShareSamplerTest, BaselinesBelongToAProcessIdentityNotAPid) {
    GpuShareSampler sampler(source, clock, 1000);
    source.results = {GpuNanosByPid{{7, 0}}, GpuNanosByPid{{7, kSecond / 4}}, GpuNanosByPid{{7, kSecond / 2}}};
    poll(sampler, {record(7, 1000)});
    // Pid 7 was reused by a new process: it gets a baseline, not the old process's growth.
    EXPECT_EQ(poll(sampler, {record(7, 5000)}), std::vector<double>{0.0});
    EXPECT_EQ(poll(sampler, {record(7, 5000)}), std::vector<double>{25.0});
}

TEST_F(GpuShareSamplerTest, AClockThatDidNotMoveMeasuresNothing) {
    GpuShareSampler sampler(source, clock, 1000);
    source.results = {GpuNanosByPid{{1, 0}}, GpuNanosByPid{{1, kSecond}}};
    poll(sampler, {record(1)});
    EXPECT_EQ(poll(sampler, {record(1)}, 0), std::vector<double>{0.0});
    EXPECT_EQ(source.scans, 1);
    EXPECT_EQ(poll(sampler, {record(1)}), std::vector<double>{100.0});
}

}  // namespace
}  // namespace quillmoor::native
