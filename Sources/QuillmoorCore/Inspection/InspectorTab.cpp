/*
 * Turns a tab into its text and back. The way back compares against rawValue for each listed tab,
 * so the switch is the one place that spells the words.
 */
#include "Inspection/InspectorTab.h"

namespace quillmoor::core {

QString rawValue(InspectorTab tab) {
    switch (tab) {
    case InspectorTab::overview: return QStringLiteral("overview");
    case InspectorTab::files: return QStringLiteral("files");
    case InspectorTab::network: return QStringLiteral("network");
    case InspectorTab::security: return QStringLiteral("security");
    case InspectorTab::threads: return QStringLiteral("threads");
    }
    return {};
}

std::optional<InspectorTab> inspectorTabFromRaw(const QString &raw) {
    for (InspectorTab tab : allInspectorTabs) {
        if (rawValue(tab) == raw) {
            return tab;
        }
    }
    // The match is exact: "Files" or an empty text gives nothing.
    return std::nullopt;
}

}  // namespace quillmoor::core
