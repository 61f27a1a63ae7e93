// Diagnostic lines about the tree header's geometry, written to standard error while QLM_TREE_HEADER_DEBUG is
// "1". Each line is "[QlmTreeHeader] " and a message; numbers are written with a decimal point (24 as 24.0),
// rectangles as (x, y, width, height), margins as (top, left, bottom, right), lists as ["a", "b"].
#pragma once

#include <QMargins>
#include <QRect>
#include <QString>
#include <QStringList>

#include <optional>

class QAbstractScrollArea;
class QWidget;

namespace quillmoor::appkit::ProcessTreeHeaderDiagnostics {

// True exactly when the environment holds QLM_TREE_HEADER_DEBUG with the value "1"; read anew on every use.
bool enabled();

// "nil" for no widget; else its type name, " frame=", " hidden=", " alpha=" and " superview=" (a type name or nil).
QString describe(const QWidget *widget);
QString number(double value);
QString rect(const QRect &rect);
QString insets(const QMargins &margins);
QString list(const QStringList &items);
// The scroll area's own frame, its viewport's frame, the viewport's bounds in content coordinates (the scroll
// offsets and the viewport's size) and, when given, the viewport margins, as the lines name them.
QString scrollGeometry(const QAbstractScrollArea &area, QPoint contentOffset, const std::optional<QMargins> &margins);

// Writes the line built by `message` when the switch is on; builds nothing when it is off.
void write(const QString &message);
template <typename Build>
void emitLine(Build &&message) {
    if (enabled()) write(message());
}

}  // namespace quillmoor::appkit::ProcessTreeHeaderDiagnostics
