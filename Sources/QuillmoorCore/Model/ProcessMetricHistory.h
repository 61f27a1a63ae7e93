// The rule that bounds every per-process metric history: the last 60 samples, oldest first.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace quillmoor::core::ProcessMetricHistory {

inline constexpr std::size_t kCapacity = 60;

std::vector<double> append(double sample, std::vector<double> to);

// One process's history of one figure as the store keeps it for every process: the samples in place, in a
// ring, at single precision (finer than any chart or sparkline draws), so a full history takes 240 bytes and
// a new sample moves and allocates nothing.
class Ring {
public:
    Ring() = default;
    Ring(const std::vector<double> &samples);      // NOLINT: a history given as its samples
    Ring(std::initializer_list<double> samples);  // NOLINT: as above

    // Adds the newest sample; beyond the capacity the oldest one goes.
    void append(double sample);
    std::size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    double back() const;
    // Oldest first.
    std::vector<double> values() const;

    bool operator==(const Ring &other) const { return values() == other.values(); }

private:
    std::array<float, kCapacity> samples_{};
    uint8_t first_ = 0;  // slot of the oldest sample
    uint8_t count_ = 0;
};

}  // namespace quillmoor::core::ProcessMetricHistory
