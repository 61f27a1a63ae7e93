#include <gtest/gtest.h>

#include "ScriptedGpuSource.h"
#include "gpu/GpuAvailabilityProbe.h"

namespace quillmoor::native {
namespace {

using quillmoor::testing::ScriptedGpuSource;

TEST(GpuAvailabilityProbe, ScansOnceAndKeepsTheAnswer) {
    struct Case {
        std::optional<GpuNanosByPid> first;
        bool expected;
    };
    const Case cases[] = {{GpuNanosByPid{}, true}, {GpuNanosByPid{{3, 9}}, true}, {std::nullopt, false}};
    for (const Case &c : cases) {
        ScriptedGpuSource source;
        source.results = {c.first, std::nullopt, GpuNanosByPid{}};
        GpuAvailabilityProbe probe(source);
        EXPECT_EQ(probe.available(), c.expected);
        EXPECT_EQ(probe.available(), c.expected);
        EXPECT_EQ(source.scans, 1);
    }
}

TEST(GpuAvailabilityProbe, ThisMachinesProcIsReadable) {
    // With or without a GPU, fdinfo can be searched here: an empty result counts as available.
    EXPECT_TRUE(gpuMetricsAvailable());
}

}  // namespace
}  // namespace quillmoor::native
