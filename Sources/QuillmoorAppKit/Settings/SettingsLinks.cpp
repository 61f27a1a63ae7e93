/*
 * Builds the addresses behind the settings window's links; a de_AT locale leads to the "de" policy
 * page, fr_FR to the "en" one.
 */
#include "Settings/SettingsLinks.h"

namespace quillmoor::appkit {

QUrl SettingsLinks::betaReleases() {
    return QUrl(QStringLiteral("https://quillmoor.app/releases/#beta"));
}

QUrl SettingsLinks::privacyPolicy(const QLocale &locale) {
    const QString language = locale.language() == QLocale::German ? QStringLiteral("de") : QStringLiteral("en");
    return QUrl(QStringLiteral("https://quillmoor.app/privacy/") + language + QLatin1Char('/'));
}

}  // namespace quillmoor::appkit
