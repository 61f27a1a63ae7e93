/*
 * Resolves a key to text in two steps: the locale is cut down to a bare language code that picks a
 * localisation folder, then numbered placeholders are filled in. When the language has no folder,
 * the bundle chooses a language itself; when the folder exists but lacks the key, the key comes
 * back untranslated.
 */
#include "Localization/CoreL10n.h"

#include "Localization/QuillmoorCoreBundle.h"

namespace quillmoor::core {

namespace {
const QString tableName = QStringLiteral("Localizable");
}

QString CoreL10n::languageCode(const QLocale &locale) {
    QString code = QLocale::languageToCode(locale.language());
    if (code.isEmpty()) code = locale.name();
    code.replace(QLatin1Char('_'), QLatin1Char('-'));
    return code.section(QLatin1Char('-'), 0, 0);
}

QString CoreL10n::string(const QString &key, const QLocale &locale) {
    const ResourceBundle &bundle = QuillmoorCoreBundle::resources();
    if (auto folder = bundle.localization(languageCode(locale))) return folder->localizedString(key, tableName);
    return bundle.localizedString(key, tableName);
}

QString CoreL10n::formatted(const QString &key, const QLocale &locale, const QStringList &arguments) {
    return substitute(string(key, locale), arguments);
}

QString CoreL10n::substitute(const QString &pattern, const QStringList &arguments) {
    QString out;
    out.reserve(pattern.size());
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern.at(i);
        if (c != QLatin1Char('%') || i + 1 >= pattern.size() || !pattern.at(i + 1).isDigit()) {
            out.append(c);
            continue;
        }
        // At most two digits are read, so "%12" means argument 12; with a single argument it stays
        // as written rather than becoming argument 1 followed by "2".
        qsizetype j = i + 1;
        int number = 0;
        while (j < pattern.size() && pattern.at(j).isDigit() && j - i <= 2) number = number * 10 + pattern.at(j++).digitValue();
        if (number >= 1 && number <= arguments.size()) {
            out.append(arguments.at(number - 1));
            i = j - 1;
        } else {
            out.append(c);
        }
    }
    return out;
}

}  // namespace quillmoor::core
