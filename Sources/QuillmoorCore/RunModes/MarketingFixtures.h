// The realistic canned desktop of the screenshot mode: 35 processes, a metric pulse, the rows to
// expand and synthetic CPU and memory histories.
#pragma once

#include <cstdint>
#include <vector>

#include "Model/ProcessIdentity.h"
#include "Model/ProcessSnapshot.h"

namespace quillmoor::core {
class ProcessStore;
}

namespace quillmoor::core::MarketingFixtures {

inline constexpr uint64_t kStartTimeBaseMs = 1704061200000;
inline constexpr const char *kHeroProcessName = "firefox-esr";

// The stable tree (version 1), then the metric pulse (version 2).
const std::vector<ProcessSnapshot> &snapshots();
// The rows expanded in screenshots, in this order.
const std::vector<int32_t> &expandedPIDs();
ProcessIdentity identity(int32_t pid);
// Replaces the store's histories with the profiles' CPU and memory curves; no GPU history.
void applyMetricHistories(ProcessStore &store);

// The sample generators, exposed for their tests.
std::vector<double> wave(double base, double amplitude, int count);
std::vector<double> ramp(double baseMB, double endMB, int count);

}  // namespace quillmoor::core::MarketingFixtures
