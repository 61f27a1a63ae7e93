// The core's table of the process columns: stored identifiers, comparison, availability and values.
#include "Model/TreeSortMode.h"

#include "Model/ProcessNetworkMetrics.h"
#include "Model/ProcessSummary.h"
#include "Tree/SubtreeMetrics.h"

namespace quillmoor::core {
namespace {

using Own = ColumnValue (*)(const ProcessSummary &row, const ProcessNetworkMetrics *network);
using Tree = ColumnValue (*)(const SubtreeMetrics &subtree);

// Only the one member is set; the others keep their zero defaults and present stays true.
// ColumnValue equality compares every member, so two values of one column differ only where their
// figure does.
ColumnValue number(double value) { return {.number = value}; }
ColumnValue whole(uint64_t value) { return {.unsignedValue = value}; }

// An own rate: the store's figures of the process, else the row's, else none.
template <double ProcessNetworkMetrics::*Kept, double ProcessNetworkSnapshot::*Polled>
ColumnValue ownRate(const ProcessSummary &row, const ProcessNetworkMetrics *network) {
    // The store's figure wins whenever there is one, even a rate of 0; the polled one is not
    // consulted then.
    if (network) return number(network->*Kept);
    if (row.network) return number(*row.network.*Polled);
    return {.present = false};
}

// One table row. kSpecs fills it by position, so a member added or moved here has to be matched in
// every row there.
struct CoreColumnSpec {
    ProcessColumn column;
    const char *identifier;
    const char *sortIdentifier;
    // Names the ColumnValue member that own and tree fill, so both must agree with it; K::name
    // fills none.
    ColumnValueKind kind;
    ColumnAvailability availability;
    bool largerFirst;  // a metric: sorted descending unless asked otherwise
    SortTolerance tolerance;
    Own own;           // null for name
    Tree tree;         // null unless summed over the subtree
};

using K = ColumnValueKind;
using A = ColumnAvailability;
using T = SortTolerance;

// A subtree column has both functions: own repeats the plain column's figure, as the fallback for
// a row without subtree totals. The totals come from SubtreeMetrics alone; the tree fields of
// ProcessSummary are not read here. State is valued by the raw number of its status, not by a
// text. The lambdas capture nothing, which lets them convert to plain function pointers.
constexpr std::array<CoreColumnSpec, kProcessColumnCount> kSpecs{{
    {ProcessColumn::name, "name", "name", K::name, A::always, false, T::anyDifference, nullptr, nullptr},
    {ProcessColumn::pid, "pid", "pid", K::signedValue, A::always, false, T::anyDifference,
     [](const ProcessSummary &r, const ProcessNetworkMetrics *) { return ColumnValue{.signedValue = r.identity.pid}; },
     nullptr},
    {ProcessColumn::cpu, "cpu", "cpu", K::number, A::always, true, T::share,
     [](const ProcessSummary &r, const ProcessNetworkMetrics *) { return number(r.cpuPercent); }, nullptr},
    {ProcessColumn::treeCPU, "treeCPU", "treeCPU", K::number, A::always, true, T::share,
     [](const ProcessSummary &r, const ProcessNetworkMetrics *) { return number(r.cpuPercent); },
     [](const SubtreeMetrics &s) { return number(s.treeCPU); }},
    {ProcessColumn::gpu, "gpu", "gpu", K::number, A::gpuMetrics, true, T::share,
     [](const ProcessSummary &r, const ProcessNetworkMetrics *) { return number(r.gpuPercent); }, nullptr},
    {ProcessColumn::treeGPU, "treeGPU", "treeGPU", K::number, A::gpuMetrics, true, T::share,
     [](const ProcessSummary &r, const ProcessNetworkMetrics *) { return number(r.gpuPercent); },
     [](const SubtreeMetrics &s) { return number(s.treeGPU); }},
    {ProcessColumn::rss, "rss", "rss", K::unsignedValue, A::always, true, T::memory,
     [](const ProcessSummary &r, const ProcessNetworkMetrics *) { return whole(r.rssBytes); }, nullptr},
    {ProcessColumn::treeRSS, "treeRSS", "treeRSS", K::unsignedValue, A::always, true, T::memory,
     [](const ProcessSummary &r, const ProcessNetworkMetrics *) { return whole(r.rssBytes); },
     [](const SubtreeMetrics &s) { return whole(s.treeRSS); }},
    {ProcessColumn::netIn, "netIn", "netIn", K::number, A::networkThroughput, true, T::anyDifference,
     ownRate<&ProcessNetworkMetrics::receivedBytesPerSecond, &ProcessNetworkSnapshot::receivedBytesPerSecond>,
     nullptr},
    {ProcessColumn::netOut, "netOut", "netOut", K::number, A::networkThroughput, true, T::anyDifference,
     ownRate<&ProcessNetworkMetrics::sentBytesPerSecond, &ProcessNetworkSnapshot::sentBytesPerSecond>, nullptr},
    {ProcessColumn::treeNetIn, "treeNetIn", "treeNetIn", K::number, A::networkThroughput, true, T::anyDifference,
     ownRate<&ProcessNetworkMetrics::receivedBytesPerSecond, &ProcessNetworkSnapshot::receivedBytesPerSecond>,
     [](const SubtreeMetrics &s) { return number(s.treeNetIn); }},
    {ProcessColumn::treeNetOut, "treeNetOut", "treeNetOut", K::number, A::networkThroughput, true, T::anyDifference,
     ownRate<&ProcessNetworkMetrics::sentBytesPerSecond, &ProcessNetworkSnapshot::sentBytesPerSecond>,
     [](const SubtreeMetrics &s) { return number(s.treeNetOut); }},
    {ProcessColumn::started, "started", "startTime", K::unsignedValue, A::always, false, T::anyDifference,
     [](const ProcessSummary &r, const ProcessNetworkMetrics *) { return whole(r.identity.startTimeUnixMs); },
     nullptr},
    {ProcessColumn::state, "state", "status", K::unsignedValue, A::always, false, T::anyDifference,
     [](const ProcessSummary &r, const ProcessNetworkMetrics *) { return whole(rawValue(r.status)); }, nullptr},
}};

// A row per column, at the column's own place.
static_assert([] {
    // spec() indexes by the enum's number, so a misplaced row would answer for another column;
    // this stops the build instead. A forgotten last row is caught too: it would be zero-filled,
    // and its column would read as name (0) where 13 is expected.
    for (std::size_t i = 0; i < kSpecs.size(); ++i) {
        if (kSpecs[i].column != static_cast<ProcessColumn>(i)) return false;
    }
    return true;
}());

// Direct lookup without a range check, so the column has to be one of the declared enumerators.
// The identifier searches below yield only such values.
const CoreColumnSpec &spec(ProcessColumn column) { return kSpecs[static_cast<std::size_t>(column)]; }

// The reference points into json and lives no longer than it does. The type is tested first so
// that a mismatch is reported under key.
const std::string &stringOf(const nlohmann::json &json, const char *key) {
    if (!json.is_string()) {
        json::fail(key, "expected a string");
    }
    return json.get_ref<const std::string &>();
}

}  // namespace

const char *columnIdentifier(ProcessColumn column) { return spec(column).identifier; }

// Exact, case-sensitive search over the column identifiers: "started" is found, while "startTime",
// a sort identifier, gives nullopt.
std::optional<ProcessColumn> processColumnFromIdentifier(std::string_view identifier) {
    for (const CoreColumnSpec &s : kSpecs) {
        if (identifier == s.identifier) return s.column;
    }
    return std::nullopt;
}

// The mirror case over the sort identifiers: "startTime" and "status" are found, "started" and
// "state" are not.
std::optional<TreeSortMode> treeSortModeFromRaw(std::string_view raw) {
    for (const CoreColumnSpec &s : kSpecs) {
        if (raw == s.sortIdentifier) return s.column;
    }
    return std::nullopt;
}

// Inverse of treeSortModeFromRaw; the text is a literal in the static table, so the pointer stays
// valid.
const char *rawValue(TreeSortMode mode) { return spec(mode).sortIdentifier; }

ColumnValueKind valueKind(ProcessColumn column) { return spec(column).kind; }

ColumnAvailability availability(ProcessColumn column) { return spec(column).availability; }

SortTolerance sortTolerance(ProcessColumn column) { return spec(column).tolerance; }

bool isMetricSortMode(TreeSortMode mode) { return spec(mode).largerFirst; }

TreeSortDirection defaultSortDirection(TreeSortMode mode) {
    return isMetricSortMode(mode) ? TreeSortDirection::descending : TreeSortDirection::ascending;
}

bool isSubtreeColumn(ProcessColumn column) { return spec(column).tree != nullptr; }

ColumnValue ownValue(ProcessColumn column, const ProcessSummary &row, const ProcessNetworkMetrics *network) {
    // Only name has no function. It gets the default value, zeros with present true, so present
    // alone does not tell that there is a figure to show.
    const Own own = spec(column).own;
    return own ? own(row, network) : ColumnValue{};
}

ColumnValue columnValue(ProcessColumn column, const ProcessSummary &row, const SubtreeMetrics *subtree,
                        const ProcessNetworkMetrics *network) {
    const CoreColumnSpec &s = spec(column);
    // Both are needed: cpu ignores a subtree that is passed, and treeCPU without one falls back to
    // the own figure. With cpuPercent 12 and a subtree treeCPU of 40, treeCPU gives 40, or 12 for
    // a null subtree; cpu gives 12 either way.
    if (s.tree && subtree) return s.tree(*subtree);
    return ownValue(column, row, network);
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
    // Only sort identifiers pass, so "started" fails here and "startTime" is read. The dereference
    // below counts on json::fail not returning.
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
