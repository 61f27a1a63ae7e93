// Names of the symbols the interface shows; each has a bundled drawing under the same name.
#pragma once

namespace quillmoor::design::QlmSymbols {
// The constants name a use and the values name a drawing, so a drawing can be swapped here without
// touching the callers. A misspelt value still compiles; the symbol is then simply unknown when it
// is looked up at run time.
inline constexpr const char *freeze = "snowflake";
inline constexpr const char *reorderHold = "pause.fill";
inline constexpr const char *live = "dot.radiowaves.left.and.right";
inline constexpr const char *expand = "chevron.right";
inline constexpr const char *search = "magnifyingglass";
inline constexpr const char *files = "doc.text";
inline constexpr const char *network = "network";
inline constexpr const char *security = "lock.shield";
inline constexpr const char *threads = "cpu";
inline constexpr const char *helperRequired = "lock.badge.exclamationmark";
inline constexpr const char *restricted = "eye.slash";
inline constexpr const char *pin = "pin.fill";
inline constexpr const char *terminal = "terminal";
inline constexpr const char *daemon = "gearshape";
// A different drawing from the pin constant above, which is the filled "pin.fill".
inline constexpr const char *sidebarPinned = "pin";
inline constexpr const char *sidebarSnapshots = "camera.viewfinder";
inline constexpr const char *sidebarFilters = "line.3.horizontal.decrease";
} // namespace quillmoor::design::QlmSymbols
