/*
 * Keeps the identifier and title of each process tree column in one constant table, indexed by the
 * column's enum value. Lookups from an index or an identifier give an empty optional when nothing
 * fits, so callers can pass on stored values unchecked.
 */
#include "Outline/ProcessTreeColumn.h"

#include <QLocale>

#include "Localization/CoreL10n.h"

namespace quillmoor::appkit {
namespace {

struct ColumnText {
    const char *identifier;
    const char *title;        // fixed title, or the English fallback of the key
    const char *localizedKey;  // null for fixed titles
};

// Rows stand in the order of the enum, because textOf() indexes by enum value. Two swapped rows
// would still compile, but would exchange the identifiers written to the preferences.
constexpr std::array<ColumnText, kProcessTreeColumnCount> kTexts{{
    {"name", "Name", nullptr},
    {"pid", "PID", nullptr},
    {"cpu", "CPU", nullptr},
    {"treeCPU", "Tree CPU", "tree.column.treeCPU"},
    {"gpu", "GPU", nullptr},
    {"treeGPU", "Tree GPU", "tree.column.treeGPU"},
    {"rss", "RSS", nullptr},
    {"treeRSS", "Tree RSS", "tree.column.treeRSS"},
    {"netIn", "Net In", "tree.column.netIn"},
    {"netOut", "Net Out", "tree.column.netOut"},
    {"treeNetIn", "Tree Net In", "tree.column.treeNetIn"},
    {"treeNetOut", "Tree Net Out", "tree.column.treeNetOut"},
    {"started", "Started", nullptr},
    {"state", "State", nullptr},
}};

const ColumnText &textOf(ProcessTreeColumn column) { return kTexts[static_cast<size_t>(columnIndex(column))]; }

}  // namespace

std::optional<ProcessTreeColumn> processTreeColumnAt(int index) {
    // The range is checked before the cast: 13 gives state, while 14 and -1 give nothing.
    if (index < 0 || index >= kProcessTreeColumnCount) return std::nullopt;
    return static_cast<ProcessTreeColumn>(index);
}

QString identifier(ProcessTreeColumn column) { return QString::fromLatin1(textOf(column).identifier); }

std::optional<ProcessTreeColumn> processTreeColumnFromIdentifier(QStringView identifier) {
    for (ProcessTreeColumn column : kAllProcessTreeColumns) {
        // The match is exact and case-sensitive, so "treecpu" does not find treeCPU.
        if (identifier == QLatin1String(textOf(column).identifier)) return column;
    }
    return std::nullopt;
}

QString baseTitle(ProcessTreeColumn column) {
    const ColumnText &text = textOf(column);
    if (!text.localizedKey) return QString::fromLatin1(text.title);
    const QString key = QString::fromLatin1(text.localizedKey);
    // Looked up at each call in the default locale of that moment, so a caller that keeps the
    // title must ask again after the locale changes.
    const QString localized = core::CoreL10n::string(key, QLocale());
    // A table without the key answers the key itself; the English words are better than that.
    return localized == key ? QString::fromLatin1(text.title) : localized;
}

bool isGpuColumn(ProcessTreeColumn column) {
    return column == ProcessTreeColumn::gpu || column == ProcessTreeColumn::treeGPU;
}

bool isNetworkColumn(ProcessTreeColumn column) {
    return column == ProcessTreeColumn::netIn || column == ProcessTreeColumn::netOut ||
           column == ProcessTreeColumn::treeNetIn || column == ProcessTreeColumn::treeNetOut;
}

}  // namespace quillmoor::appkit
