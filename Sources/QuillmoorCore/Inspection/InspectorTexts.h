// Interface texts of the inspection records, looked up by key.
#pragma once

#include <QString>

namespace quillmoor::core {

// The translation of `key`; without one, `fallback` when given, else the key itself.
QString inspectorText(const char *key, const char *fallback = nullptr);

}  // namespace quillmoor::core
