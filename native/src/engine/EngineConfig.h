// An engine's configuration, fixed for its life.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace quillmoor::native {

struct EngineConfig {
    std::optional<std::string> icon_dir;  // absent: no icon cache
    uint64_t polling_interval_ms = 1000;
    uint32_t icon_size_px = 32;
    bool network_enabled = true;
    bool gpu_enabled = true;
    bool tree_enabled = true;
};

}  // namespace quillmoor::native
