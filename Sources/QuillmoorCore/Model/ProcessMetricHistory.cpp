// Appends a sample and drops the oldest ones beyond the capacity in one step.
#include "Model/ProcessMetricHistory.h"

#include <bit>
#include <iterator>

namespace quillmoor::core::ProcessMetricHistory {

// Keeps histories bounded in two forms: a plain vector trimmed from the front, and Ring, which
// stores one repeated value until a different sample forces it to allocate slots. Ring::append
// switches between the two, and the readers test samples_ to learn which one is in use.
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

Ring::Ring(const Ring &other)
    : samples_(other.samples_ ? std::make_unique<Samples>(*other.samples_) : nullptr), repeated_(other.repeated_),
      first_(other.first_), count_(other.count_), run_(other.run_) {}

Ring &Ring::operator=(const Ring &other) {
    // Copies first and then moves the copy in, so a failed allocation leaves this ring as it was.
    if (this != &other) *this = Ring(other);
    return *this;
}

namespace {

// Bit for bit, so that a run of gaps (NaN) counts as one value too.
bool same(float a, float b) { return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b); }

}  // namespace

void Ring::append(double sample) {
    const auto value = static_cast<float>(sample);
    if (!samples_) {
        if (count_ == 0 || same(value, repeated_)) {
            repeated_ = value;
            if (count_ < kCapacity) ++count_;
            run_ = count_;
            return;
        }
        samples_ = std::make_unique<Samples>();
        // Fills every slot, so the first count_ slots already hold the earlier samples and count_
        // can stay as it is.
        samples_->fill(repeated_);
        first_ = 0;
        run_ = 0;
    }
    Samples &samples = *samples_;
    // Must read back() before the new value is stored, as a full ring then changes its newest
    // slot.
    run_ = same(value, static_cast<float>(back())) ? static_cast<uint8_t>(run_ + 1) : uint8_t{1};
    if (count_ < kCapacity) {
        samples[(first_ + count_) % kCapacity] = value;
        ++count_;
    } else {
        // The oldest slot takes the newest sample, and the next slot becomes the oldest; after
        // slot 59 comes slot 0.
        samples[first_] = value;
        first_ = static_cast<uint8_t>((first_ + 1) % kCapacity);
    }
    // A run of 60 takes 60 appends, so the ring is full by then and count_ is 60 too.
    if (run_ >= kCapacity) {
        samples_.reset();
        repeated_ = value;
        first_ = 0;
        run_ = count_;
    }
}

double Ring::back() const {
    if (count_ == 0) return 0.0;
    return static_cast<double>(samples_ ? (*samples_)[(first_ + count_ - 1) % kCapacity] : repeated_);
}

std::vector<double> Ring::values() const {
    if (!samples_) return std::vector<double>(count_, static_cast<double>(repeated_));
    std::vector<double> out;
    out.reserve(count_);
    for (std::size_t i = 0; i < count_; ++i) out.push_back(static_cast<double>((*samples_)[(first_ + i) % kCapacity]));
    return out;
}

}  // namespace quillmoor::core::ProcessMetricHistory
