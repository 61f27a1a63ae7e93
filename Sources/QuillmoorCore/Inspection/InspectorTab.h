// The inspector's five tabs, in their order on screen.
#pragma once

#include <QString>

#include <array>
#include <optional>

namespace quillmoor::core {

enum class InspectorTab { overview, files, network, security, threads };

inline constexpr std::array<InspectorTab, 5> allInspectorTabs{InspectorTab::overview, InspectorTab::files,
                                                              InspectorTab::network, InspectorTab::security,
                                                              InspectorTab::threads};

// The raw value is the case's name.
QString rawValue(InspectorTab tab);
std::optional<InspectorTab> inspectorTabFromRaw(const QString &raw);

}  // namespace quillmoor::core
