// The columns of the process tree, each also a mode the tree can be sorted by, and the sort direction.
// One table (TreeSortMode.cpp) says per column what the core needs: its two stored identifiers, how its values
// compare, whether it sums over the subtree, when it is offered, and its own and subtree value. The outline's
// titles, widths and texts are in the outline's own table (ProcessColumnLayout.cpp).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "Support/JsonCoding.h"

namespace quillmoor::core {

struct ProcessSummary;
struct ProcessNetworkMetrics;
struct SubtreeMetrics;

// Declaration order is the outline's logical column order and its default display order.
enum class ProcessColumn {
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
    started,
    state,
};

// Every column is a sort mode; the name stays for the code that speaks of sorting.
using TreeSortMode = ProcessColumn;

enum class TreeSortDirection {
    ascending,
    descending,
};

inline constexpr int kProcessColumnCount = 14;

inline constexpr std::array<ProcessColumn, kProcessColumnCount> kAllProcessColumns = [] {
    std::array<ProcessColumn, kProcessColumnCount> out{};
    for (int i = 0; i < kProcessColumnCount; ++i) out[static_cast<std::size_t>(i)] = static_cast<ProcessColumn>(i);
    return out;
}();
inline constexpr const auto &kAllTreeSortModes = kAllProcessColumns;

// How a column's values are compared.
enum class ColumnValueKind { name, signedValue, unsignedValue, number };

// How large a difference must be before a metric sort lets two neighbours trade places: a share of a processor
// in points, an amount of memory, or any difference at all.
enum class SortTolerance { anyDifference, share, memory };

// When a column is offered: always, only with GPU metrics, only while network throughput is on.
enum class ColumnAvailability { always, gpuMetrics, networkThroughput };

// One cell's value. `present` is false only for an own network rate the process has none of (its cell then
// says so; sorting counts it as 0).
struct ColumnValue {
    double number = 0;
    uint64_t unsignedValue = 0;
    int64_t signedValue = 0;
    bool present = true;

    bool operator==(const ColumnValue &) const = default;
};

// The identifier of the column in the stored column order and hidden list ("name", "treeCPU", "started", ...).
const char *columnIdentifier(ProcessColumn column);
std::optional<ProcessColumn> processColumnFromIdentifier(std::string_view identifier);

// The stored sort mode ("name", "treeCPU", "startTime", ...): the column identifier except for the start time
// and state columns, whose sort modes were stored under names of their own.
std::optional<TreeSortMode> treeSortModeFromRaw(std::string_view raw);
const char *rawValue(TreeSortMode mode);

ColumnValueKind valueKind(ProcessColumn column);
ColumnAvailability availability(ProcessColumn column);
SortTolerance sortTolerance(ProcessColumn column);
// The ten metric columns (cpu … treeNetOut) sort larger figures first.
bool isMetricSortMode(TreeSortMode mode);
TreeSortDirection defaultSortDirection(TreeSortMode mode);
// Summed over the row's subtree (the "Tree …" columns).
bool isSubtreeColumn(ProcessColumn column);

// The row's own value; `network` is the process's own network figures where the store keeps them apart,
// else the row's own are read. The name column has no value (its text is the name).
ColumnValue ownValue(ProcessColumn column, const ProcessSummary &row, const ProcessNetworkMetrics *network);
// A subtree column's value from the subtree's totals, or the row's own value when there are none; any other
// column's own value.
ColumnValue columnValue(ProcessColumn column, const ProcessSummary &row, const SubtreeMetrics *subtree,
                        const ProcessNetworkMetrics *network);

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
