// Raw texts and default directions of the sort modes.
#include "Model/TreeSortMode.h"

namespace quillmoor::core {
namespace {

constexpr std::array<const char *, 14> kModeRawValues{
    "name", "pid", "cpu", "treeCPU", "gpu", "treeGPU", "rss", "treeRSS",
    "netIn", "netOut", "treeNetIn", "treeNetOut", "status", "startTime",
};

const std::string &stringOf(const nlohmann::json &json, const char *key) {
    if (!json.is_string()) {
        json::fail(key, "expected a string");
    }
    return json.get_ref<const std::string &>();
}

}  // namespace

std::optional<TreeSortMode> treeSortModeFromRaw(std::string_view raw) {
    for (std::size_t i = 0; i < kModeRawValues.size(); ++i) {
        if (raw == kModeRawValues[i]) {
            return kAllTreeSortModes[i];
        }
    }
    return std::nullopt;
}

const char *rawValue(TreeSortMode mode) { return kModeRawValues[static_cast<std::size_t>(mode)]; }

bool isMetricSortMode(TreeSortMode mode) {
    return mode >= TreeSortMode::cpu && mode <= TreeSortMode::treeNetOut;
}

TreeSortDirection defaultSortDirection(TreeSortMode mode) {
    return isMetricSortMode(mode) ? TreeSortDirection::descending : TreeSortDirection::ascending;
}

std::optional<TreeSortDirection> treeSortDirectionFromRaw(std::string_view raw) {
    if (raw == "ascending") {
        return TreeSortDirection::ascending;
    }
    if (raw == "descending") {
        return TreeSortDirection::descending;
    }
    return std::nullopt;
}

const char *rawValue(TreeSortDirection direction) {
    return direction == TreeSortDirection::ascending ? "ascending" : "descending";
}

TreeSortMode JsonCodec<TreeSortMode>::decode(const nlohmann::json &json) {
    const auto mode = treeSortModeFromRaw(stringOf(json, "sortMode"));
    if (!mode) {
        json::fail("sortMode", "not a sort mode");
    }
    return *mode;
}

TreeSortDirection JsonCodec<TreeSortDirection>::decode(const nlohmann::json &json) {
    const auto direction = treeSortDirectionFromRaw(stringOf(json, "sortDirection"));
    if (!direction) {
        json::fail("sortDirection", "not a sort direction");
    }
    return *direction;
}

}  // namespace quillmoor::core
