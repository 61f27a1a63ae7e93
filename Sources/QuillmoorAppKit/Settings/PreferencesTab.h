// The settings window's tabs, in their order, with each tab's label key and symbol.
#pragma once

#include <array>

namespace quillmoor::appkit {

// Fixes the settings tabs, their order and the texts, symbols and object names the window builds
// them from.
enum class PreferencesTab { polling, appearance, updates, helper, privacy };

struct PreferencesTabItem {
    PreferencesTab tab;
    const char *labelKey;
    const char *symbol;
    const char *objectName;
};

// Each row must stand at its enum value's position, because PreferencesWindow casts a tab to its
// index: updates is 2, the third row. Its array of pages follows the same order.
inline constexpr std::array<PreferencesTabItem, 5> preferencesTabs{{
    {PreferencesTab::polling, "prefs.tab.polling", "clock", "qlm.settings.tab.polling"},
    {PreferencesTab::appearance, "prefs.tab.appearance", "paintbrush", "qlm.settings.tab.appearance"},
    {PreferencesTab::updates, "prefs.tab.updates", "arrow.triangle.2.circlepath", "qlm.settings.tab.updates"},
    {PreferencesTab::helper, "prefs.tab.helper", "shield.lefthalf.filled", "qlm.settings.tab.helper"},
    {PreferencesTab::privacy, "prefs.tab.privacy", "hand.raised", "qlm.settings.tab.privacy"},
}};

}  // namespace quillmoor::appkit
