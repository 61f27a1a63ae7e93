/*
 * Looks up interface texts in the core tables with the default locale, read afresh at each call.
 */
#include "MainWindow/MainWindowTexts.h"

#include <QLocale>

#include "Localization/CoreL10n.h"

namespace quillmoor::appkit::MainWindowTexts {

QString text(const char *key) {
    return core::CoreL10n::string(QString::fromLatin1(key), QLocale());
}

QString text(const char *key, const char *fallback) {
    const QString k = QString::fromLatin1(key);
    const QString found = core::CoreL10n::string(k, QLocale());
    // A miss is recognised by the key coming back, so a text identical to its key also yields the
    // fallback.
    return found == k ? QString::fromUtf8(fallback) : found;
}

}  // namespace quillmoor::appkit::MainWindowTexts
