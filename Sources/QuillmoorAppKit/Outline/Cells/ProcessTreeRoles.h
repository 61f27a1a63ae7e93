// The data roles of the process tree model beyond Qt's own, for the cell delegates, the row chrome, the header
// and automation. Every role is answered for every column of a process row unless its comment says otherwise.
// Qt's own roles: DisplayRole is the cell's text ("—" when it cannot be shown; the process name on the name
// column, which search-as-you-type and copying read); AccessibleTextRole on the name column is the spoken row;
// AccessibleDescriptionRole on the name column is the row's automation identifier, in UI-test runs only.
// A role a model does not answer gives an invalid QVariant, and the delegates then draw a plain row.
#pragma once

#include <QMetaType>
#include <Qt>

#include "Model/ProcessIdentity.h"
#include "Model/ProcessSummary.h"

namespace quillmoor::appkit {

enum ProcessTreeRole : int {
    // ProcessIdentity (QVariant::fromValue): the row's process, pid and start time together.
    IdentityRole = Qt::UserRole + 1,
    // int: the row's pid.
    PidRole,
    // qulonglong: the row's start time in ms since 1970, 0 when unknown.
    StartTimeRole,
    // ProcessSummary (QVariant::fromValue): the row's current values as the store holds them.
    SummaryRole,
    // int: the raw value of the row's ProcessStatus (running 0 … unknown 4); colours the state column's word.
    StatusRole,
    // int: the row's RowPresentationState (live 0, pendingSpawned 1, staleDead 2, snapshotEnded 3); the row
    // chrome reads it from the name column.
    RowStateRole,
    // bool: the process is pinned in the store.
    PinnedRole,
    // bool: root-owned while the privileged helper is not installed; its figures read "—".
    RestrictedRole,
    // qlonglong: number of processes below this one.
    DescendantCountRole,
    // QList<double>: recent CPU shares for the activity sparkline, oldest first.
    CpuHistoryRole,
    // bool: the store's selected process is this row.
    SelectedInStoreRole,
    // bool: the pointer is over this row (as of the last refresh).
    HoveredRole,
    // bool: this row is selected and the tree has keyboard focus.
    KeyboardFocusedRowRole,
    // QString: the column's identifier ("name", "pid", …). Also answered by headerData for each section.
    ColumnIdentifierRole,
    // QString: the row's automation identifier, "qlm.processRow." followed by the pid.
    AccessibilityIdentifierRole,
    // NameCellContent (ProcessCellContent.h), name column only: everything the name cell draws.
    NameCellRole,
    // int: the row's true level (roots 1) when it lies deeper than the outline nests and is listed under an
    // ancestor (OutlineNesting); invalid for every other row.
    DeepLevelRole,
};

}  // namespace quillmoor::appkit

Q_DECLARE_METATYPE(quillmoor::core::ProcessIdentity)
Q_DECLARE_METATYPE(quillmoor::core::ProcessSummary)
