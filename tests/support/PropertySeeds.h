// The seeds a property test runs: those that once failed, then `count` seeds from `first` on. For a longer
// search outside the suite's own run, QLM_PROPERTY_SEEDS=N runs N seeds from `first` instead, and
// QLM_PROPERTY_SEEDS=FIRST:N runs N seeds from FIRST; a seed that fails joins the test's regression seeds.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace quillmoor::testing {

inline std::vector<uint32_t> propertySeeds(std::vector<uint32_t> seeds, uint32_t first, uint32_t count) {
    if (const char *asked = std::getenv("QLM_PROPERTY_SEEDS"); asked != nullptr && *asked != '\0') {
        const std::string text(asked);
        const size_t colon = text.find(':');
        if (colon == std::string::npos) {
            count = static_cast<uint32_t>(std::stoul(text));
        } else {
            first = static_cast<uint32_t>(std::stoul(text.substr(0, colon)));
            count = static_cast<uint32_t>(std::stoul(text.substr(colon + 1)));
        }
    }
    for (uint32_t i = 0; i < count; ++i) seeds.push_back(first + i);
    return seeds;
}

}  // namespace quillmoor::testing
