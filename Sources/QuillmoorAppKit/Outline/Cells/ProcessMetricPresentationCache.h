// The text last handed out per process and metric column, with the value it was made from: the model serves
// it while the value stays the same, and the per-poll refresh asks whether a new value changes the text, so
// a changed cell is formatted once (by whichever asks first) and a row is repainted only for a changed text.
// The texts are the cells' own (ProcessCellConfiguration::figureText), so a cell and the cache agree.
#pragma once

#include <QString>

#include <array>
#include <optional>
#include <unordered_map>

#include "Model/ProcessIdentity.h"
#include "Outline/Cells/ProcessCellConfiguration.h"

namespace quillmoor::appkit {

class ProcessMetricPresentationCache {
public:
    // The cell's text for this value: the remembered one while value and context are those it was made from,
    // else made and remembered. Only the metric columns are remembered; any other column's text is made anew.
    QString text(const core::ProcessIdentity &identity, ProcessColumn column, const core::ColumnValue &value,
                 const FigureContext &context);
    // The text when it differs from the remembered one (and remembers it), nothing when it is the same.
    std::optional<QString> changedText(const core::ProcessIdentity &identity, ProcessColumn column,
                                       const core::ColumnValue &value, const FigureContext &context);

    void clear() { entries_.clear(); }
    // Drops what a process that ended left behind.
    void remove(const core::ProcessIdentity &identity) { entries_.erase(identity); }
    bool contains(const core::ProcessIdentity &identity) const { return entries_.contains(identity); }
    // How many metric texts were made since the cache was created (a changed cell is made once).
    int64_t formattedCount() const { return formatted_; }

private:
    struct Slot {
        core::ColumnValue value;
        FigureContext context;
        QString text;
        bool filled = false;
    };
    using Entry = std::array<Slot, kProcessColumnCount>;

    // The slot after bringing it to the value; `changed` says whether its text differs from before.
    const Slot &refreshed(const core::ProcessIdentity &identity, ProcessColumn column, const core::ColumnValue &value,
                          const FigureContext &context, bool &changed);

    std::unordered_map<core::ProcessIdentity, Entry> entries_;
    int64_t formatted_ = 0;
};

}  // namespace quillmoor::appkit
