// The outline's table of its columns (titles, widths, text formats, where the shown values come from) beside
// the core's (identifiers, sorting, availability, values), and how a stored order and hidden list become the
// columns that are shown.
#pragma once

#include <QLocale>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <array>
#include <optional>
#include <vector>

#include "Model/TreeSortMode.h"

namespace quillmoor::core {
class ProcessStore;
}

namespace quillmoor::appkit {

// One enum for the outline's columns and the tree's sort modes; declaration order is the model's logical
// column order and the default display order.
using ProcessColumn = core::ProcessColumn;

inline constexpr int kProcessColumnCount = core::kProcessColumnCount;

// How a column's value becomes its cell's text (ProcessCellConfiguration::figureText).
enum class CellFormat {
    name,        // the process name itself
    identifier,  // a number without grouping
    percent,
    bytes,
    ownRate,  // a process's own network rate: "—" or a zero rate without one, after the throughput state
    rate,
    startTime,
    statusWord,
};

struct ColumnWidths {
    int width = 0;
    int minimum = 0;
    int maximum = 0;
};

// One entry of the header's column menu.
struct ColumnMenuEntry {
    QString identifier;
    QString title;
    bool visible = false;
    bool operator==(const ColumnMenuEntry &) const = default;
};

class ProcessColumnLayout {
public:
    static const std::array<ProcessColumn, kProcessColumnCount> &allColumns();
    static int logicalIndex(ProcessColumn column) { return static_cast<int>(column); }
    static std::optional<ProcessColumn> columnAt(int logicalIndex);

    // The identifier stored in the preferences ("name", "treeCPU", ...); a string that names no column gives none.
    static QString identifier(ProcessColumn column);
    static std::optional<ProcessColumn> column(QStringView identifier);

    // Fixed words, or the localised text of the subtree and network columns.
    static QString baseTitle(ProcessColumn column, const QLocale &locale = QLocale());
    static bool isGpuColumn(ProcessColumn column);
    static bool isNetworkColumn(ProcessColumn column);
    // A right-aligned figure: every column but name, started and state.
    static bool isFigureColumn(ProcessColumn column);
    static core::TreeSortMode sortMode(ProcessColumn column) { return column; }
    static CellFormat format(ProcessColumn column);
    // The value the column's cell shows for a row: the store's figure (subtree sums and own network rates as
    // the store keeps them) or the row's own.
    static core::ColumnValue shownValue(ProcessColumn column, const core::ProcessStore &store,
                                        const core::ProcessSummary &row);
    // Whether the outline's per-poll refresh compares the column's text (the metric columns); the other
    // columns change only with the row's status, which the refresh follows itself.
    static bool isRefreshedMetric(ProcessColumn column) { return core::isMetricSortMode(column); }
    static ColumnWidths widths(ProcessColumn column);
    static int clampedWidth(ProcessColumn column, int width);
    // A text as wide as the column's widest ordinary value ("100.0%", "999.9 MB", "999.99 GB/s"), to size it by;
    // empty for name.
    static QString wideFigure(ProcessColumn column);

    // Default order without name: GPU pair only with GPU metrics, the network four only with throughput on.
    static std::vector<ProcessColumn> configurableColumns(bool gpuMetricsAvailable, bool networkThroughputEnabled);
    // The columns to show, name first: the stored order (unknown, unavailable, repeated entries and name
    // skipped), then the remaining configurable columns in default order, less every hidden identifier.
    static std::vector<ProcessColumn> resolvedColumns(bool gpuMetricsAvailable, bool networkThroughputEnabled,
                                                      const QStringList &order, const QStringList &hidden);

    // A stored list with later repeats of an identifier dropped; applied when the lists are loaded.
    static QStringList deduplicated(const QStringList &identifiers);
    // Showing or hiding one column: "name" changes nothing; a hidden identifier leaves the list entirely
    // (every occurrence), any other is appended.
    static QStringList toggledHidden(const QStringList &hidden, const QString &identifier);

    // The base title, with " ↑" or " ↓" when the column is the one sorted by.
    static QString headerTitle(ProcessColumn column, core::TreeSortMode sortMode, core::TreeSortDirection direction,
                               const QLocale &locale = QLocale());
    // One entry per configurable column in default order (whatever the display order); name never appears.
    static std::vector<ColumnMenuEntry> menuEntries(bool gpuMetricsAvailable, bool networkThroughputEnabled,
                                                    const QStringList &hidden, const QLocale &locale = QLocale());
};

}  // namespace quillmoor::appkit
