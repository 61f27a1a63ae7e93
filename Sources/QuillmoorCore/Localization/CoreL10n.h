// Localised interface texts of the core module, looked up by key.
#pragma once

#include <QLocale>
#include <QString>
#include <QStringList>

namespace quillmoor::core {

class CoreL10n {
public:
    // The text of `key` for the locale's language, or the key itself when no table has it.
    static QString string(const QString &key, const QLocale &locale);
    // The text with %1, %2, ... replaced in one pass, so an argument that itself holds "%1" stays literal.
    static QString formatted(const QString &key, const QLocale &locale, const QStringList &arguments);

    static QString languageCode(const QLocale &locale);
    static QString substitute(const QString &pattern, const QStringList &arguments);
};

}  // namespace quillmoor::core
