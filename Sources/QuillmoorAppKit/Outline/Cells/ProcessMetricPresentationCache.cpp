/*
 * Remembers one formatted text per process and column, together with the value and context it came
 * from. Both public lookups go through refreshed(), which formats only when either input differs,
 * so whichever lookup comes first after a change does the work and the other reuses it.
 */
#include "Outline/Cells/ProcessMetricPresentationCache.h"

namespace quillmoor::appkit {

const ProcessMetricPresentationCache::Slot &ProcessMetricPresentationCache::refreshed(
    const core::ProcessIdentity &identity, ProcessColumn column, const core::ColumnValue &value,
    const FigureContext &context, bool &changed) {
    // Creates the process's entry, with all its slots unfilled, on first use.
    Slot &slot = entries_[identity][static_cast<std::size_t>(column)];
    changed = false;
    if (slot.filled && slot.value == value && slot.context == context) return slot;
    QString text = ProcessCellConfiguration::figureText(column, value, context);
    ++formatted_;
    // A first fill counts as a change. A new value that formats to the same text does not, but is
    // still stored below, so the next equal value skips formatting.
    changed = !slot.filled || slot.text != text;
    slot = {value, context, std::move(text), true};
    return slot;
}

QString ProcessMetricPresentationCache::text(const core::ProcessIdentity &identity, ProcessColumn column,
                                             const core::ColumnValue &value, const FigureContext &context) {
    if (!ProcessColumnLayout::isRefreshedMetric(column)) {
        return ProcessCellConfiguration::figureText(column, value, context);
    }
    bool changed = false;
    return refreshed(identity, column, value, context, changed).text;
}

std::optional<QString> ProcessMetricPresentationCache::changedText(const core::ProcessIdentity &identity,
                                                                   ProcessColumn column,
                                                                   const core::ColumnValue &value,
                                                                   const FigureContext &context) {
    bool changed = false;
    const Slot &slot = refreshed(identity, column, value, context, changed);
    if (!changed) return std::nullopt;
    return slot.text;
}

}  // namespace quillmoor::appkit
