// The item-data roles through which the outline's model feeds the cell delegates and the row chrome. The
// model keeps the fourteen columns in ProcessColumn order (logical index = column) and answers:
//   Qt::DisplayRole on a data column   the formatted text (ProcessCellConfiguration::dataText), "—" when unknown
//   Qt::DisplayRole on the name column the process name (also what search-as-you-type and copying read)
//   Qt::AccessibleTextRole, name column the spoken row description
//   nameCell       on the name column  a NameCellContent (ProcessCellContent.h)
//   processStatus  on the state column the ProcessStatus raw value, which colours the status word
//   rowPresentation on any column      the RowPresentationState as int, read by the row chrome from column 0
// A role the model does not answer gives an invalid QVariant; the delegates then draw a plain row.
#pragma once

#include <Qt>

namespace quillmoor::appkit::CellRoles {

inline constexpr int nameCell = Qt::UserRole + 1500;
inline constexpr int processStatus = Qt::UserRole + 1501;
inline constexpr int rowPresentation = Qt::UserRole + 1502;

}  // namespace quillmoor::appkit::CellRoles
