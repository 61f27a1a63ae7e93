/*
 * Turns literal UTF-8 keys into interface texts through CoreL10n; a result equal to the key is how
 * the fallback overload recognises a missing text.
 */
#include "Localization/LocalizedText.h"

#include "Localization/CoreL10n.h"

namespace quillmoor::core {

QString text(const char *key, const QLocale &locale) { return CoreL10n::string(QString::fromUtf8(key), locale); }

QString text(const char *key, const char *fallback) {
    const QString keyText = QString::fromUtf8(key);
    const QString found = CoreL10n::string(keyText, QLocale());
    return found == keyText && fallback != nullptr ? QString::fromUtf8(fallback) : found;
}

}  // namespace quillmoor::core
