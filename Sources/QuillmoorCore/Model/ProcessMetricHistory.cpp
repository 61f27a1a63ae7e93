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

Ring::Ring(const std::vector<double> &samples) {
    for (const double sample : samples) append(sample);
}

Ring::Ring(std::initializer_list<double> samples) {
    for (const double sample : samples) append(sample);
}

void Ring::append(double sample) {
    const auto value = static_cast<float>(sample);
    if (count_ < kCapacity) {
        samples_[(first_ + count_) % kCapacity] = value;
        ++count_;
        return;
    }
    samples_[first_] = value;
    first_ = static_cast<uint8_t>((first_ + 1) % kCapacity);
}

double Ring::back() const {
    return count_ == 0 ? 0.0 : static_cast<double>(samples_[(first_ + count_ - 1) % kCapacity]);
}

std::vector<double> Ring::values() const {
    std::vector<double> out;
    out.reserve(count_);
    for (std::size_t i = 0; i < count_; ++i) out.push_back(static_cast<double>(samples_[(first_ + i) % kCapacity]));
    return out;
}

}  // namespace quillmoor::core::ProcessMetricHistory
