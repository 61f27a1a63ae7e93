// Cutting the texts of a decoded snapshot document.
#include "Documents/SnapshotTextBounds.h"

namespace quillmoor::core {

namespace {

void cutInPlace(QString &text, qsizetype limit) {
    if (text.size() > limit) text = SnapshotTextBounds::cut(text, limit);
}

void cutInPlace(std::optional<QString> &text, qsizetype limit) {
    if (text) cutInPlace(*text, limit);
}

}  // namespace

QString SnapshotTextBounds::cut(const QString &text, qsizetype limit) {
    if (text.size() <= limit) return text;
    // A limit of 0 or less leaves no room even for the ellipsis, and the count kept below would
    // turn negative, so the result is empty.
    if (limit < 1) return {};
    // One unit is set aside for the ellipsis: a 5000-unit name cut to 1024 keeps 1023 units and
    // the mark.
    qsizetype kept = limit - 1;
    // When the last kept unit opens a surrogate pair, its other half falls beyond the cut, so it
    // goes too: that name then keeps 1022 units and ends up 1023 long.
    if (kept > 0 && text.at(kept - 1).isHighSurrogate()) --kept;
    QString out;
    out.reserve(kept + 1);
    out.append(QStringView(text).first(kept));
    out.append(QChar(0x2026));
    return out;
}

void SnapshotTextBounds::apply(QlmSnapshotDocument &document) {
    cutInPlace(document.appVersion, maxOtherTextLength);
    cutInPlace(document.hostSummary.hostName, maxOtherTextLength);
    cutInPlace(document.hostSummary.osVersion, maxOtherTextLength);
    cutInPlace(document.hostSummary.architecture, maxOtherTextLength);
    cutInPlace(document.capture.name, maxOtherTextLength);
    for (QlmSnapshotRowState &state : document.capture.rowStates) cutInPlace(state.presentation, maxOtherTextLength);
    for (ProcessSummary &row : document.capture.processes) {
        cutInPlace(row.name, maxNameLength);
        cutInPlace(row.executablePath, maxPathLength);
        cutInPlace(row.appBundlePath, maxPathLength);
        cutInPlace(row.iconURI, maxPathLength);
    }
}

}  // namespace quillmoor::core
