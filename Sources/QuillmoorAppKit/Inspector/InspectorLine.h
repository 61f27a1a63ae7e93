// One label and value line of an inspector tab, keyed so that a refresh keeps the rows that did not change.
#pragma once

#include <QString>

#include <vector>

namespace quillmoor::appkit {

struct InspectorLine {
    QString key;    // unique within its list; stays with the thing the line describes
    QString label;  // already localised
    QString value;
    bool mono = false;
    bool subdued = false;

    // ", " between label and value, as a screen reader speaks the row.
    QString spoken() const { return label + QStringLiteral(", ") + value; }
    bool operator==(const InspectorLine &) const = default;
};

using InspectorLines = std::vector<InspectorLine>;

}  // namespace quillmoor::appkit
