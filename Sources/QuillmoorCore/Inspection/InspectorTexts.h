// Interface texts of the inspection records, looked up by key.
#pragma once

#include <QString>

namespace quillmoor::core {

// The text of `key` in the core tables for the current locale; without one, `fallback` when given, else the key.
QString inspectorText(const char *key, const char *fallback = nullptr);

}  // namespace quillmoor::core
