/*
 * Answers for each column's titles, widths, formats and shown values from one constexpr table,
 * while identifiers, default order and availability come from core. Each table lookup goes through
 * spec, which relies on the rows being in enum order. For what is displayed, configurableColumns
 * first settles which columns the session offers; resolvedColumns then applies the stored order
 * and the hidden list to that set, and menuEntries only the hidden list. The lists passed in are
 * not modified, so a caller has to keep the returned one.
 */
#include "Outline/Cells/ProcessColumnLayout.h"

#include <algorithm>

#include "Localization/CoreL10n.h"
#include "Store/ProcessStore.h"

namespace quillmoor::appkit {

namespace {

using core::ColumnValue;
using core::TreeSortMode;
using core::ProcessStore;
using core::ProcessSummary;

// Where a shown value comes from when it is not the row's own figure: the store's subtree sums and own
// network figures.
using StoreValue = ColumnValue (*)(ProcessColumn column, const ProcessStore &store, const ProcessSummary &row);

// Sets only `number`, the member the percent and rate formats read; the rest of ColumnValue keeps
// its defaults.
ColumnValue number(double value) { return {.number = value}; }

// Serves both netIn and netOut: the column is passed on, and ownValue picks the direction.
ColumnValue storeOwnNetwork(ProcessColumn column, const ProcessStore &store, const ProcessSummary &row) {
    const std::optional<core::ProcessNetworkMetrics> metrics = store.networkMetrics(row.identity);
    ColumnValue value = core::ownValue(column, row, metrics ? &*metrics : nullptr);
    value.present = metrics.has_value();  // the store already fell back to the row's figures
    return value;
}

// What sets one column apart from the others. The title's and the value's sources are both chosen
// here, so the functions below need no case per column.
struct ColumnSpec {
    ProcessColumn column;
    const char *title;  // the fixed title, or the English words when the localised table lacks the key
    bool localized;     // the title comes from the localisation key "tree.column.<identifier>"
    ColumnWidths widths;
    CellFormat format;
    const char *wideFigure;  // as wide as the column's widest ordinary text
    StoreValue storeValue = nullptr;  // null: the row's own value
};

using F = CellFormat;

// The three widths are the starting width, the minimum and the maximum: treeCPU starts at 72 and
// stays within 56 to 480. The lambdas capture nothing, which lets them convert to the plain
// function pointer of StoreValue.
constexpr std::array<ColumnSpec, kProcessColumnCount> kSpecs{{
    {ProcessColumn::name, "Name", false, {280, 160, 800}, F::name, ""},
    {ProcessColumn::pid, "PID", false, {56, 44, 480}, F::identifier, "4194304"},
    {ProcessColumn::cpu, "CPU", false, {60, 48, 480}, F::percent, "100.0%"},
    {ProcessColumn::treeCPU, "Tree CPU", true, {72, 56, 480}, F::percent, "999.9%",
     [](ProcessColumn, const ProcessStore &s, const ProcessSummary &r) { return number(s.treeCPUPercent(r)); }},
    {ProcessColumn::gpu, "GPU", false, {60, 48, 480}, F::percent, "100.0%"},
    {ProcessColumn::treeGPU, "Tree GPU", true, {72, 56, 480}, F::percent, "999.9%",
     [](ProcessColumn, const ProcessStore &s, const ProcessSummary &r) { return number(s.treeGPUPercent(r)); }},
    {ProcessColumn::rss, "RSS", false, {80, 56, 480}, F::bytes, "999.9 MB"},
    {ProcessColumn::treeRSS, "Tree RSS", true, {80, 64, 480}, F::bytes, "999.9 MB",
     [](ProcessColumn, const ProcessStore &s, const ProcessSummary &r) {
         // The bytes format reads `unsignedValue`, so this sum cannot go through number() as the
         // percentages do.
         return ColumnValue{.unsignedValue = s.treeRSSBytes(r)};
     }},
    {ProcessColumn::netIn, "Net In", true, {84, 64, 480}, F::ownRate, "999.99 GB/s", storeOwnNetwork},
    {ProcessColumn::netOut, "Net Out", true, {84, 64, 480}, F::ownRate, "999.99 GB/s", storeOwnNetwork},
    {ProcessColumn::treeNetIn, "Tree Net In", true, {84, 64, 480}, F::rate, "999.99 GB/s",
     [](ProcessColumn, const ProcessStore &s, const ProcessSummary &r) { return number(s.treeNetInRate(r.identity)); }},
    {ProcessColumn::treeNetOut, "Tree Net Out", true, {84, 64, 480}, F::rate, "999.99 GB/s",
     [](ProcessColumn, const ProcessStore &s, const ProcessSummary &r) { return number(s.treeNetOutRate(r.identity)); }},
    {ProcessColumn::started, "Started", false, {72, 56, 480}, F::startTime, "23:59:59"},
    {ProcessColumn::state, "State", false, {64, 52, 480}, F::statusWord, "sleeping"},
}};

// A row per column, at the column's own place.
static_assert([] {
    // A row out of place would give a column its neighbour's title, width and format. A row left
    // out is caught too: the array's tail is then zero-filled, and its `column` no longer equals
    // its index.
    for (std::size_t i = 0; i < kSpecs.size(); ++i) {
        if (kSpecs[i].column != static_cast<ProcessColumn>(i)) return false;
    }
    return true;
}());

// Indexes without a range check, so a number from outside has to pass through columnAt first.
const ColumnSpec &spec(ProcessColumn column) { return kSpecs[static_cast<std::size_t>(column)]; }

const char *identifierOf(ProcessColumn column) { return core::columnIdentifier(column); }

}  // namespace

bool ProcessColumnLayout::isGpuColumn(ProcessColumn c) {
    return core::availability(c) == core::ColumnAvailability::gpuMetrics;
}

bool ProcessColumnLayout::isNetworkColumn(ProcessColumn c) {
    return core::availability(c) == core::ColumnAvailability::networkThroughput;
}

bool ProcessColumnLayout::isFigureColumn(ProcessColumn c) {
    const CellFormat f = format(c);
    return f != CellFormat::name && f != CellFormat::startTime && f != CellFormat::statusWord;
}

CellFormat ProcessColumnLayout::format(ProcessColumn column) { return spec(column).format; }

core::ColumnValue ProcessColumnLayout::shownValue(ProcessColumn column, const core::ProcessStore &store,
                                                  const core::ProcessSummary &row) {
    const StoreValue fromStore = spec(column).storeValue;
    // Passing no network figures to ownValue is enough here, because the network columns all have
    // a store function and take the other branch.
    return fromStore ? fromStore(column, store, row) : core::ownValue(column, row, nullptr);
}

const std::array<ProcessColumn, kProcessColumnCount> &ProcessColumnLayout::allColumns() {
    return core::kAllProcessColumns;
}

std::optional<ProcessColumn> ProcessColumnLayout::columnAt(int logicalIndex) {
    // An invalid QModelIndex reports column -1, so the lower bound matters as much as the upper
    // one.
    if (logicalIndex < 0 || logicalIndex >= kProcessColumnCount) return std::nullopt;
    return static_cast<ProcessColumn>(logicalIndex);
}

QString ProcessColumnLayout::identifier(ProcessColumn column) { return QString::fromLatin1(identifierOf(column)); }

std::optional<ProcessColumn> ProcessColumnLayout::column(QStringView identifier) {
    for (ProcessColumn column : allColumns()) {
        // The match is exact and case-sensitive.
        if (identifier == QLatin1String(identifierOf(column))) return column;
    }
    return std::nullopt;
}

QString ProcessColumnLayout::baseTitle(ProcessColumn column, const QLocale &locale) {
    const ColumnSpec &s = spec(column);
    if (!s.localized) return QString::fromLatin1(s.title);
    const QString key = QStringLiteral("tree.column.") + QLatin1String(identifierOf(column));
    const QString localized = core::CoreL10n::string(key, locale);
    // A table without the key answers the key itself; the English words are better than that.
    return localized == key ? QString::fromLatin1(s.title) : localized;
}

ColumnWidths ProcessColumnLayout::widths(ProcessColumn column) { return spec(column).widths; }

int ProcessColumnLayout::clampedWidth(ProcessColumn column, int width) {
    const ColumnWidths w = widths(column);
    // For cpu, a width of 30 becomes 48 and one of 900 becomes 480. std::clamp needs the minimum
    // not to exceed the maximum, so new table rows must keep that order.
    return std::clamp(width, w.minimum, w.maximum);
}

QString ProcessColumnLayout::wideFigure(ProcessColumn column) { return QString::fromUtf8(spec(column).wideFigure); }

std::vector<ProcessColumn> ProcessColumnLayout::configurableColumns(bool gpuMetricsAvailable,
                                                                    bool networkThroughputEnabled) {
    std::vector<ProcessColumn> out;
    for (ProcessColumn column : allColumns()) {
        // Leaving name out here keeps it from being reordered or offered in the menu;
        // resolvedColumns puts it back in front.
        if (column == ProcessColumn::name) continue;
        if (isGpuColumn(column) && !gpuMetricsAvailable) continue;
        if (isNetworkColumn(column) && !networkThroughputEnabled) continue;
        out.push_back(column);
    }
    return out;
}

// Works in three passes: stored order, remaining columns, hidden ones removed. Without GPU and
// network columns, an order of rss, name, rss, cpu with pid hidden gives name, rss, cpu, treeCPU,
// treeRSS, started, state.
std::vector<ProcessColumn> ProcessColumnLayout::resolvedColumns(bool gpuMetricsAvailable, bool networkThroughputEnabled,
                                                                const QStringList &order, const QStringList &hidden) {
    const std::vector<ProcessColumn> configurable = configurableColumns(gpuMetricsAvailable, networkThroughputEnabled);
    const auto isConfigurable = [&](ProcessColumn c) {
        return std::find(configurable.begin(), configurable.end(), c) != configurable.end();
    };
    std::vector<ProcessColumn> taken;
    const auto isTaken = [&](ProcessColumn c) { return std::find(taken.begin(), taken.end(), c) != taken.end(); };
    for (const QString &id : order) {
        const std::optional<ProcessColumn> c = column(id);
        if (c && isConfigurable(*c) && !isTaken(*c)) taken.push_back(*c);
    }
    // Columns the stored order does not mention are still shown, after those it does, so an empty
    // order gives the default one.
    for (ProcessColumn c : configurable) {
        if (!isTaken(c)) taken.push_back(c);
    }
    // Name is added without a look at `hidden`, so a stored list that contains it cannot remove
    // the column.
    std::vector<ProcessColumn> out{ProcessColumn::name};
    for (ProcessColumn c : taken) {
        if (!hidden.contains(identifier(c))) out.push_back(c);
    }
    return out;
}

// Keeps the first occurrence and its place: a, b, a gives a, b. Identifiers that name no column
// are kept as well.
QStringList ProcessColumnLayout::deduplicated(const QStringList &identifiers) {
    QStringList out;
    out.reserve(identifiers.size());
    for (const QString &id : identifiers) {
        if (!out.contains(id)) out.append(id);
    }
    return out;
}

QStringList ProcessColumnLayout::toggledHidden(const QStringList &hidden, const QString &identifier) {
    if (identifier == QLatin1String("name")) return hidden;
    QStringList out = hidden;
    // The number removed tells the two cases apart: above 0 the column was hidden and is now
    // shown, 0 means it was shown and has to be added.
    if (out.removeAll(identifier) == 0) out.append(identifier);
    return out;
}

QString ProcessColumnLayout::headerTitle(ProcessColumn column, TreeSortMode sortMode, core::TreeSortDirection direction,
                                         const QLocale &locale) {
    QString title = baseTitle(column, locale);
    if (column == sortMode) {
        title += direction == core::TreeSortDirection::ascending ? QStringLiteral(" \u2191") : QStringLiteral(" \u2193");
    }
    return title;
}

std::vector<ColumnMenuEntry> ProcessColumnLayout::menuEntries(bool gpuMetricsAvailable, bool networkThroughputEnabled,
                                                              const QStringList &hidden, const QLocale &locale) {
    std::vector<ColumnMenuEntry> out;
    for (ProcessColumn c : configurableColumns(gpuMetricsAvailable, networkThroughputEnabled)) {
        const QString id = identifier(c);
        // Hidden columns are listed too, marked as not visible, so that the menu can bring them
        // back.
        out.push_back({id, baseTitle(c, locale), !hidden.contains(id)});
    }
    return out;
}

}  // namespace quillmoor::appkit
