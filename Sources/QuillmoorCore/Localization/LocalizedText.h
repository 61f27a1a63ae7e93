// The one way source code asks for an interface text by a literal key.
#pragma once

#include <QLocale>
#include <QString>

namespace quillmoor::core {

// The text of `key` for `locale` (the current one unless given); the key itself when no table has it.
QString text(const char *key, const QLocale &locale = QLocale());
// The text of `key` in the current locale; `fallback` when no table has it (the key when `fallback` is null).
QString text(const char *key, const char *fallback);

}  // namespace quillmoor::core
