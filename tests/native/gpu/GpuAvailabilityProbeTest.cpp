/*
 * Checks that a GpuAvailabilityProbe asks its source once and keeps the answer, and that
 * gpuMetricsAvailable agrees with the search for a DRM device node in /dev/dri.
 */
#include <gtest/gtest.h>

#include "ScriptedGpuSource.h"
#include "gpu/DrmFdinfoScanner.h"
#include "gpu/GpuAvailabilityProbe.h"

namespace quillmoor::native {
namespace {

using quillmoor::testing::ScriptedGpuSource;

TEST(GpuAvailabilityProbe, AsksOnceAndKeepsTheAnswer) {
    for (const bool answer : {true, false}) {
        ScriptedGpuSource source;
        source.answersAvailable = answer;
        GpuAvailabilityProbe probe(source);
        EXPECT_EQ(probe.available(), answer);
        // The source now says the opposite, so a probe that asked again would give itself away.
        source.answersAvailable = !answer;
        EXPECT_EQ(probe.available(), answer);
        EXPECT_EQ(source.availabilityQuestions, 1);
        EXPECT_EQ(source.scans, 0);
    }
}

TEST(GpuAvailabilityProbe, ThisMachineAnswersByItsDrmDevices) {
    EXPECT_EQ(gpuMetricsAvailable(), hasDrmDeviceNode("/dev/dri"));
}

}  // namespace
}  // namespace quillmoor::native
