// The web pages the settings window links to.
#pragma once

#include <QLocale>
#include <QUrl>

namespace quillmoor::appkit {

struct SettingsLinks {
    static QUrl betaReleases();
    // The policy in German for any German locale, else in English.
    static QUrl privacyPolicy(const QLocale &locale);
};

}  // namespace quillmoor::appkit
