/*
 * Serves inspector lines as a two-column table and keeps the view's state through refreshes. New
 * lines with the same keys in the same order are written in place and announced row by row; any
 * other list causes a full reset.
 */
#include "Inspector/InspectorLinesModel.h"

#include <algorithm>

namespace quillmoor::appkit {

void InspectorLinesModel::setLines(InspectorLines lines) {
    // The four-iterator form also compares lengths, so an added or removed line counts as a change
    // of keys. Keys a, b followed by b, a reset too, since order matters.
    const bool sameKeys = std::equal(lines.begin(), lines.end(), lines_.begin(), lines_.end(),
                                     [](const InspectorLine &a, const InspectorLine &b) { return a.key == b.key; });
    // A reset makes views drop their selection, which is why it is kept for lists whose keys
    // differ.
    if (!sameKeys) {
        beginResetModel();
        lines_ = std::move(lines);
        endResetModel();
        return;
    }
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i] == lines_[i]) {
            continue;
        }
        // Stored before the signal, because views read the new text while handling it.
        lines_[i] = std::move(lines[i]);
        const int row = static_cast<int>(i);
        emit dataChanged(index(row, labelColumn), index(row, valueColumn));
    }
}

int InspectorLinesModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : static_cast<int>(lines_.size());
}

int InspectorLinesModel::columnCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : 2; }

QVariant InspectorLinesModel::data(const QModelIndex &index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return {};
    }
    const InspectorLine &line = lines_[static_cast<std::size_t>(index.row())];
    const bool isLabel = index.column() == labelColumn;
    switch (role) {
    case Qt::DisplayRole:
        return isLabel ? line.label : line.value;
    case Qt::ToolTipRole:
        return isLabel ? QVariant() : QVariant(line.value);
    case Qt::AccessibleTextRole:
        // Both columns speak the whole row, so either cell makes sense alone.
        return line.spoken();
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(isLabel ? Qt::AlignRight | Qt::AlignVCenter : Qt::AlignLeft | Qt::AlignVCenter);
    case monoRole:
        // The flags concern the value; a label cell answers false.
        return !isLabel && line.mono;
    case subduedRole:
        return !isLabel && line.subdued;
    case keyRole:
        return line.key;
    default:
        return {};
    }
}

Qt::ItemFlags InspectorLinesModel::flags(const QModelIndex &index) const {
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

}  // namespace quillmoor::appkit
