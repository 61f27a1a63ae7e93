// The rule that bounds every per-process metric history: the last 60 samples, oldest first.
#pragma once

#include <cstddef>
#include <vector>

namespace quillmoor::core::ProcessMetricHistory {

inline constexpr std::size_t kCapacity = 60;

std::vector<double> append(double sample, std::vector<double> to);

}  // namespace quillmoor::core::ProcessMetricHistory
