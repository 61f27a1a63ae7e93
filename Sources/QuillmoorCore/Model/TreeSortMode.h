// The column the process tree is sorted by, and the direction.
#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "Support/JsonCoding.h"

namespace quillmoor::core {

enum class TreeSortMode {
    name,
    pid,
    cpu,
    treeCPU,
    gpu,
    treeGPU,
    rss,
    treeRSS,
    netIn,
    netOut,
    treeNetIn,
    treeNetOut,
    status,
    startTime,
};

enum class TreeSortDirection {
    ascending,
    descending,
};

inline constexpr std::array<TreeSortMode, 14> kAllTreeSortModes{
    TreeSortMode::name,     TreeSortMode::pid,       TreeSortMode::cpu,    TreeSortMode::treeCPU,
    TreeSortMode::gpu,      TreeSortMode::treeGPU,   TreeSortMode::rss,    TreeSortMode::treeRSS,
    TreeSortMode::netIn,    TreeSortMode::netOut,    TreeSortMode::treeNetIn, TreeSortMode::treeNetOut,
    TreeSortMode::status,   TreeSortMode::startTime,
};

std::optional<TreeSortMode> treeSortModeFromRaw(std::string_view raw);
const char *rawValue(TreeSortMode mode);
// The ten metric modes (cpu … treeNetOut) sort larger figures first.
bool isMetricSortMode(TreeSortMode mode);
TreeSortDirection defaultSortDirection(TreeSortMode mode);

std::optional<TreeSortDirection> treeSortDirectionFromRaw(std::string_view raw);
const char *rawValue(TreeSortDirection direction);

template <>
struct JsonCodec<TreeSortMode> {
    static nlohmann::json encode(TreeSortMode value) { return rawValue(value); }
    static TreeSortMode decode(const nlohmann::json &json);
};

template <>
struct JsonCodec<TreeSortDirection> {
    static nlohmann::json encode(TreeSortDirection value) { return rawValue(value); }
    static TreeSortDirection decode(const nlohmann::json &json);
};

}  // namespace quillmoor::core
