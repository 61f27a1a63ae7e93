// The application's texts reach the design module from the core tables.
#include "Localization/CoreTextLookup.h"

#include <gtest/gtest.h>

using namespace quillmoor::design;

namespace {

// Checks that CoreTextLookup finds a text by key and locale and gives back the key when there is
// no entry. The first test asks lookup objects directly; the second goes through
// DesignTexts::application(), which install changes for the whole process.
const QString exportFailed = QStringLiteral("snapshot.export.error.title");

TEST(CoreTextLookupTest, CoreKeysComeThroughAndMissingKeysReadAsThemselves) {
    const struct {
        QLocale locale;
        QString key;
        QString expected;
    } cases[] = {
        {QLocale(QLocale::English), exportFailed, QStringLiteral("The snapshot could not be exported.")},
        {QLocale(QLocale::German), exportFailed, QStringLiteral("Der Schnappschuss konnte nicht exportiert werden.")},
        {QLocale(QLocale::English), QStringLiteral("no.such.key"), QStringLiteral("no.such.key")},
        {QLocale(QLocale::German), QStringLiteral("Diameter %lld pt"), QStringLiteral("Diameter %lld pt")},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(CoreTextLookup(c.locale).text(c.key), c.expected) << c.key.toStdString();
    }
}

TEST(CoreTextLookupTest, InstallingMakesTheCoreTablesTheApplicationTexts) {
    // Has to come before install: with no core tables in place the key reads as itself, which
    // shows that the later result comes from installing.
    EXPECT_EQ(DesignTexts::application().text(exportFailed), exportFailed);
    CoreTextLookup::install(QLocale(QLocale::English));
    EXPECT_EQ(DesignTexts::application().text(exportFailed), QStringLiteral("The snapshot could not be exported."));
    EXPECT_EQ(DesignTexts::application().text(QStringLiteral("no.such.key")), QStringLiteral("no.such.key"));
    // Takes the installed lookup out again so that it does not leak into later tests.
    DesignTexts::setApplication(nullptr);
}

} // namespace
