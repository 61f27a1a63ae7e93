// What the name cell draws for one row, decided by ProcessCellConfiguration and handed to the delegate
// through NameCellRole. Everything shown is in here; the delegate reads no store.
#pragma once

#include <algorithm>

#include <QList>
#include <QMetaType>
#include <QString>

#include "Model/RowPresentationState.h"
#include "Outline/Cells/ProcessIconResolver.h"

namespace quillmoor::appkit {

enum class StatusDotKind { hidden, stopped, zombie };

struct NameCellContent {
    QString name;  // drawn as plain text, never interpreted
    core::RowPresentationState rowState = core::RowPresentationState::live;
    bool selected = false;  // the name is drawn in the medium weight
    bool pinned = false;
    StatusDotKind statusDot = StatusDotKind::hidden;
    bool restricted = false;
    QString subprocessCount;  // empty: hidden
    QString subprocessCountToolTip;
    bool activityGutterEnabled = false;
    QList<double> gutterSamples;  // at least two samples, or empty (the gutter keeps its room but draws nothing)
    ProcessIconRequest icon;
    QString iconDescription;  // this row's own name, never a shared picture's

    // Spelled out: Qt 6.4's list equality hands memcmp a null pointer when both lists are empty.
    bool operator==(const NameCellContent &other) const {
        return name == other.name && rowState == other.rowState && selected == other.selected &&
               pinned == other.pinned && statusDot == other.statusDot && restricted == other.restricted &&
               subprocessCount == other.subprocessCount && subprocessCountToolTip == other.subprocessCountToolTip &&
               activityGutterEnabled == other.activityGutterEnabled &&
               std::equal(gutterSamples.begin(), gutterSamples.end(), other.gutterSamples.begin(),
                          other.gutterSamples.end()) &&
               icon == other.icon && iconDescription == other.iconDescription;
    }
};

}  // namespace quillmoor::appkit

Q_DECLARE_METATYPE(quillmoor::appkit::NameCellContent)
