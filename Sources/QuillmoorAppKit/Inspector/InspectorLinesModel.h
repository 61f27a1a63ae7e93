// A small table model of inspector lines (label, value) for the list tabs. A refresh with the same keys
// announces only the rows whose text changed, so the view repaints those alone.
#pragma once

#include <QAbstractTableModel>

#include "Inspector/InspectorLine.h"

namespace quillmoor::appkit {

class InspectorLinesModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { labelColumn = 0, valueColumn = 1 };
    enum Role { monoRole = Qt::UserRole + 1, subduedRole, keyRole };

    using QAbstractTableModel::QAbstractTableModel;

    void setLines(InspectorLines lines);
    const InspectorLines &lines() const { return lines_; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    InspectorLines lines_;
};

}  // namespace quillmoor::appkit
