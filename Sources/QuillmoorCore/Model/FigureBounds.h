// The largest figures a process or a subtree can show, and sums that stop there: a subtree total never wraps
// round to a small number nor runs to infinity, whatever rows a document or a poll brings.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>

namespace quillmoor::core::FigureBounds {

// Percent of one processor with every processor busy on the largest machine any kernel is built for.
inline constexpr double maxSharePercent = 100.0 * 65536;
// 2^63 bytes a second, far past any link; the rate formatter shows an endless rate at this size too.
inline constexpr double maxBytesPerSecond = 9223372036854775808.0;

inline double addShares(double a, double b) { return std::min(a + b, maxSharePercent); }
inline double addRates(double a, double b) { return std::min(a + b, maxBytesPerSecond); }

inline uint64_t addBytes(uint64_t a, uint64_t b) {
    uint64_t sum = 0;
    return __builtin_add_overflow(a, b, &sum) ? std::numeric_limits<uint64_t>::max() : sum;
}

inline int64_t addCounts(int64_t a, int64_t b) {
    int64_t sum = 0;
    if (!__builtin_add_overflow(a, b, &sum)) return sum;
    return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
}

}  // namespace quillmoor::core::FigureBounds
