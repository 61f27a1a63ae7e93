// Interface texts of the main window, looked up by key in the core module's tables for the current locale.
#pragma once

#include <QString>

namespace quillmoor::appkit::MainWindowTexts {

// The key's text; the key itself when no table has it.
QString text(const char *key);
// The key's text; `fallback` when no table has it.
QString text(const char *key, const char *fallback);

}  // namespace quillmoor::appkit::MainWindowTexts
