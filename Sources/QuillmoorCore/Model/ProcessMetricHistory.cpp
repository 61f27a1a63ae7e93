// Appends a sample and drops the oldest ones beyond the capacity in one step.
#include "Model/ProcessMetricHistory.h"

#include <iterator>

namespace quillmoor::core::ProcessMetricHistory {

std::vector<double> append(double sample, std::vector<double> to) {
    to.push_back(sample);
    if (to.size() > kCapacity) {
        to.erase(to.begin(), to.begin() + static_cast<std::ptrdiff_t>(to.size() - kCapacity));
    }
    return to;
}

}  // namespace quillmoor::core::ProcessMetricHistory
