#include "Outline/Cells/ProcessColumnLayout.h"

#include <algorithm>

#include "Localization/CoreL10n.h"

namespace quillmoor::appkit {

namespace {

using core::TreeSortMode;

// A column's stored identifier is its sort mode's key, so the two persisted vocabularies cannot drift apart;
// only the start time and state columns were stored under names of their own.
struct ColumnSpec {
    TreeSortMode sortMode;
    const char *title;  // the fixed title, or the English words when the localised table lacks the key
    bool localized;     // the title comes from the localisation key "tree.column.<identifier>"
    ColumnWidths widths;
    const char *ownIdentifier = nullptr;

    const char *identifier() const { return ownIdentifier != nullptr ? ownIdentifier : core::rawValue(sortMode); }
};

constexpr std::array<ColumnSpec, kProcessColumnCount> kSpecs{{
    {TreeSortMode::name, "Name", false, {280, 160, 800}},
    {TreeSortMode::pid, "PID", false, {56, 44, 480}},
    {TreeSortMode::cpu, "CPU", false, {60, 48, 480}},
    {TreeSortMode::treeCPU, "Tree CPU", true, {72, 56, 480}},
    {TreeSortMode::gpu, "GPU", false, {60, 48, 480}},
    {TreeSortMode::treeGPU, "Tree GPU", true, {72, 56, 480}},
    {TreeSortMode::rss, "RSS", false, {80, 56, 480}},
    {TreeSortMode::treeRSS, "Tree RSS", true, {80, 64, 480}},
    {TreeSortMode::netIn, "Net In", true, {84, 64, 480}},
    {TreeSortMode::netOut, "Net Out", true, {84, 64, 480}},
    {TreeSortMode::treeNetIn, "Tree Net In", true, {84, 64, 480}},
    {TreeSortMode::treeNetOut, "Tree Net Out", true, {84, 64, 480}},
    {TreeSortMode::startTime, "Started", false, {72, 56, 480}, "started"},
    {TreeSortMode::status, "State", false, {64, 52, 480}, "state"},
}};

const ColumnSpec &spec(ProcessColumn column) { return kSpecs[static_cast<std::size_t>(column)]; }

}  // namespace

bool ProcessColumnLayout::isGpuColumn(ProcessColumn c) { return c == ProcessColumn::gpu || c == ProcessColumn::treeGPU; }

bool ProcessColumnLayout::isNetworkColumn(ProcessColumn c) {
    return c == ProcessColumn::netIn || c == ProcessColumn::netOut || c == ProcessColumn::treeNetIn ||
           c == ProcessColumn::treeNetOut;
}

bool ProcessColumnLayout::isFigureColumn(ProcessColumn c) {
    return c != ProcessColumn::name && c != ProcessColumn::started && c != ProcessColumn::state;
}

const std::array<ProcessColumn, kProcessColumnCount> &ProcessColumnLayout::allColumns() {
    static const std::array<ProcessColumn, kProcessColumnCount> columns = [] {
        std::array<ProcessColumn, kProcessColumnCount> out{};
        for (int i = 0; i < kProcessColumnCount; ++i) out[static_cast<std::size_t>(i)] = static_cast<ProcessColumn>(i);
        return out;
    }();
    return columns;
}

std::optional<ProcessColumn> ProcessColumnLayout::columnAt(int logicalIndex) {
    if (logicalIndex < 0 || logicalIndex >= kProcessColumnCount) return std::nullopt;
    return static_cast<ProcessColumn>(logicalIndex);
}

QString ProcessColumnLayout::identifier(ProcessColumn column) { return QString::fromLatin1(spec(column).identifier()); }

std::optional<ProcessColumn> ProcessColumnLayout::column(QStringView identifier) {
    for (ProcessColumn column : allColumns()) {
        if (identifier == QLatin1String(spec(column).identifier())) return column;
    }
    return std::nullopt;
}

QString ProcessColumnLayout::baseTitle(ProcessColumn column, const QLocale &locale) {
    const ColumnSpec &s = spec(column);
    if (!s.localized) return QString::fromLatin1(s.title);
    const QString key = QStringLiteral("tree.column.") + QLatin1String(s.identifier());
    const QString localized = core::CoreL10n::string(key, locale);
    // A table without the key answers the key itself; the English words are better than that.
    return localized == key ? QString::fromLatin1(s.title) : localized;
}

TreeSortMode ProcessColumnLayout::sortMode(ProcessColumn column) { return spec(column).sortMode; }

ColumnWidths ProcessColumnLayout::widths(ProcessColumn column) { return spec(column).widths; }

int ProcessColumnLayout::clampedWidth(ProcessColumn column, int width) {
    const ColumnWidths w = widths(column);
    return std::clamp(width, w.minimum, w.maximum);
}

QString ProcessColumnLayout::wideFigure(ProcessColumn column) {
    switch (column) {
    case ProcessColumn::name: return {};
    case ProcessColumn::pid: return QStringLiteral("4194304");
    case ProcessColumn::cpu:
    case ProcessColumn::gpu: return QStringLiteral("100.0%");
    case ProcessColumn::treeCPU:
    case ProcessColumn::treeGPU: return QStringLiteral("999.9%");
    case ProcessColumn::rss:
    case ProcessColumn::treeRSS: return QStringLiteral("999.9 MB");
    case ProcessColumn::netIn:
    case ProcessColumn::netOut:
    case ProcessColumn::treeNetIn:
    case ProcessColumn::treeNetOut: return QStringLiteral("999.99 GB/s");
    case ProcessColumn::started: return QStringLiteral("23:59:59");
    case ProcessColumn::state: return QStringLiteral("sleeping");
    }
    return {};
}

std::vector<ProcessColumn> ProcessColumnLayout::configurableColumns(bool gpuMetricsAvailable,
                                                                    bool networkThroughputEnabled) {
    std::vector<ProcessColumn> out;
    for (ProcessColumn column : allColumns()) {
        if (column == ProcessColumn::name) continue;
        if (isGpuColumn(column) && !gpuMetricsAvailable) continue;
        if (isNetworkColumn(column) && !networkThroughputEnabled) continue;
        out.push_back(column);
    }
    return out;
}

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
    for (ProcessColumn c : configurable) {
        if (!isTaken(c)) taken.push_back(c);
    }
    std::vector<ProcessColumn> out{ProcessColumn::name};
    for (ProcessColumn c : taken) {
        if (!hidden.contains(identifier(c))) out.push_back(c);
    }
    return out;
}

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
    if (out.removeAll(identifier) == 0) out.append(identifier);
    return out;
}

QString ProcessColumnLayout::headerTitle(ProcessColumn column, TreeSortMode sortMode, core::TreeSortDirection direction,
                                         const QLocale &locale) {
    QString title = baseTitle(column, locale);
    if (spec(column).sortMode == sortMode) {
        title += direction == core::TreeSortDirection::ascending ? QStringLiteral(" \u2191") : QStringLiteral(" \u2193");
    }
    return title;
}

std::vector<ColumnMenuEntry> ProcessColumnLayout::menuEntries(bool gpuMetricsAvailable, bool networkThroughputEnabled,
                                                              const QStringList &hidden, const QLocale &locale) {
    std::vector<ColumnMenuEntry> out;
    for (ProcessColumn c : configurableColumns(gpuMetricsAvailable, networkThroughputEnabled)) {
        const QString id = identifier(c);
        out.push_back({id, baseTitle(c, locale), !hidden.contains(id)});
    }
    return out;
}

}  // namespace quillmoor::appkit
