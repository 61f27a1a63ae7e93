// The rule that bounds every per-process metric history: the last 60 samples, oldest first.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

namespace quillmoor::core::ProcessMetricHistory {

inline constexpr std::size_t kCapacity = 60;

std::vector<double> append(double sample, std::vector<double> to);

// One process's history of one figure as the store keeps it for every process: at single precision (finer
// than any chart or sparkline draws), oldest first. Most processes sit idle, their samples all the same:
// while the last `kCapacity` samples are one value, only that value and the count are kept (16 bytes); the
// ring of 240 bytes is allocated when a sample differs and given back once a full ring is one value again.
class Ring {
public:
    Ring() = default;
    Ring(const std::vector<double> &samples);      // NOLINT: a history given as its samples
    Ring(std::initializer_list<double> samples);  // NOLINT: as above
    Ring(const Ring &other);
    Ring &operator=(const Ring &other);
    Ring(Ring &&) noexcept = default;
    Ring &operator=(Ring &&) noexcept = default;
    ~Ring() = default;

    // Adds the newest sample; beyond the capacity the oldest one goes.
    void append(double sample);
    std::size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    double back() const;
    // Oldest first.
    std::vector<double> values() const;
    // Each sample, oldest first, without building a vector.
    template <typename Visit>
    void forEach(Visit &&visit) const {
        for (std::size_t i = 0; i < count_; ++i) {
            visit(static_cast<double>(samples_ ? (*samples_)[(first_ + i) % kCapacity] : repeated_));
        }
    }
    // Whether the samples take a ring of their own rather than one repeated value.
    bool holdsRing() const { return samples_ != nullptr; }

    bool operator==(const Ring &other) const { return values() == other.values(); }

private:
    using Samples = std::array<float, kCapacity>;

    std::unique_ptr<Samples> samples_;  // none while every sample is `repeated_`
    float repeated_ = 0;
    uint8_t first_ = 0;  // slot of the oldest sample
    uint8_t count_ = 0;
    uint8_t run_ = 0;  // how many of the newest samples are the same value
};

}  // namespace quillmoor::core::ProcessMetricHistory
