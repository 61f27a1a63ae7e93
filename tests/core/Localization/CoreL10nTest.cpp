/*
 * Checks how a text key becomes the text on screen: a bundle folder is located, the locale's
 * language picks a table in it, and placeholders are then filled in. The lookups by locale use the
 * program's own bundle, while the search and the broken table use bundles written to temporary
 * folders. A key that cannot be resolved comes back unchanged, whether it is unknown, its table is
 * unreadable or no bundle was found.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "FakeProcTree.h"
#include "Localization/CoreL10n.h"
#include "Localization/QuillmoorCoreBundle.h"

using quillmoor::core::CoreL10n;
using quillmoor::core::QuillmoorCoreBundle;
using quillmoor::core::ResourceBundle;

namespace {

// Creates the folder with any missing parents. A failed ASSERT_TRUE returns only from this helper,
// so the calling test is marked as failed but still runs on.
void writeTable(const QString &folder, const QByteArray &json) {
    QDir().mkpath(folder);
    QFile file(folder + QStringLiteral("/Localizable.json"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(json);
}

TEST(CoreL10nTest, LooksKeysUpByTheLocalesLanguage) {
    const QString key = QStringLiteral("processControl.error.notFound");
    const struct {
        QLocale locale;
        const char *expected;
    } cases[] = {
        {QLocale(QLocale::English, QLocale::UnitedStates), "The process no longer exists."},
        {QLocale(QLocale::German, QLocale::Germany), "Der Prozess existiert nicht mehr."},
        {QLocale(QLocale::German, QLocale::Austria), "Der Prozess existiert nicht mehr."},
        // No Japanese folder: the bundle's own choice, English in a C-locale session.
        {QLocale(QLocale::Japanese), "The process no longer exists."},
    };
    for (const auto &c : cases) EXPECT_EQ(CoreL10n::string(key, c.locale), QString::fromUtf8(c.expected));
    EXPECT_EQ(CoreL10n::string(QStringLiteral("no.such.key"), QLocale(QLocale::German)), QStringLiteral("no.such.key"));
}

// The region is dropped, so de_CH shares its tables with the other German locales.
TEST(CoreL10nTest, LanguageCodeCutsAtTheFirstHyphen) {
    EXPECT_EQ(CoreL10n::languageCode(QLocale(QStringLiteral("pt_BR"))), QStringLiteral("pt"));
    EXPECT_EQ(CoreL10n::languageCode(QLocale(QStringLiteral("de_CH"))), QStringLiteral("de"));
}

TEST(CoreL10nTest, SubstitutesPlaceholdersInOnePass) {
    // Inserted text is not scanned again: "evil %2 %1" keeps its markers, where replacing one
    // marker after another would expand them. The number is read whole, so %10 is the tenth
    // argument and not %1 followed by a 0. A marker without an argument, or a % without a number,
    // stays as written.
    const struct {
        const char *pattern;
        QStringList arguments;
        const char *expected;
    } cases[] = {
        {"%1 of %2", {"a", "b"}, "a of b"},
        {"%2 before %1", {"a", "b"}, "b before a"},
        {"Quit %1?", {"evil %2 %1"}, "Quit evil %2 %1?"},
        {"100% sure %1", {"x"}, "100% sure x"},
        {"%3 missing", {"a"}, "%3 missing"},
        {"%10 ten", {"1", "2", "3", "4", "5", "6", "7", "8", "9", "ten"}, "ten ten"},
        {"trailing %", {}, "trailing %"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(CoreL10n::substitute(QString::fromUtf8(c.pattern), c.arguments), QString::fromUtf8(c.expected)) << c.pattern;
}

TEST(QuillmoorCoreBundleTest, CompiledInBundleCarriesEnglish) {
    const ResourceBundle &bundle = QuillmoorCoreBundle::resources();
    EXPECT_TRUE(bundle.rootPath().endsWith(QStringLiteral("Quillmoor_QuillmoorCore.bundle")));
    EXPECT_TRUE(bundle.hasEnglishLocalization());
}

TEST(QuillmoorCoreBundleTest, SkipsCandidatesWithoutEnglishAndFallsBackToTheFirstRoot) {
    quillmoor::testing::TempDir temp;
    const QString first = QString::fromStdString(temp.path()) + QStringLiteral("/first");
    const QString second = QString::fromStdString(temp.path()) + QStringLiteral("/second");
    // The first root does hold a bundle, but with French only, so the search must go on to the
    // second root, where the bundle also has a different name.
    writeTable(first + QStringLiteral("/Quillmoor_QuillmoorCore.bundle/fr.lproj"), R"({"k":"fr"})");
    writeTable(second + QStringLiteral("/QuillmoorCore_QuillmoorCore.bundle/en.lproj"), R"({"k":"en"})");

    const auto names = QuillmoorCoreBundle::embeddedNames();
    const auto found = QuillmoorCoreBundle::locateResourceBundle(names, {first, second});
    EXPECT_EQ(found.rootPath(), second + QStringLiteral("/QuillmoorCore_QuillmoorCore.bundle"));
    EXPECT_EQ(found.localizedString(QStringLiteral("k"), QStringLiteral("Localizable")), QStringLiteral("en"));

    // Nothing qualifies: the application's own resources stand in, and unknown keys come back unchanged.
    const auto fallback = QuillmoorCoreBundle::locateResourceBundle(names, {first});
    // ":" is the root of Qt's resource system. The French bundle is not used even as a last
    // resort, so k comes back as "k" and not as "fr".
    EXPECT_EQ(fallback.rootPath(), QStringLiteral(":"));
    EXPECT_EQ(fallback.localizedString(QStringLiteral("k"), QStringLiteral("Localizable")), QStringLiteral("k"));
}

TEST(QuillmoorCoreBundleTest, BrokenTablesGiveTheKey) {
    quillmoor::testing::TempDir temp;
    const QString root = QString::fromStdString(temp.path()) + QStringLiteral("/Quillmoor_QuillmoorCore.bundle");
    // The closing brace is missing, so the document as a whole does not parse. Even the
    // well-formed entry "ok" is lost, and its key is returned in place of "fine".
    writeTable(root + QStringLiteral("/en.lproj"), R"({"k": 5, "ok": "fine")");
    ResourceBundle bundle(root);
    EXPECT_EQ(bundle.localizedString(QStringLiteral("ok"), QStringLiteral("Localizable")), QStringLiteral("ok"));
}

}  // namespace
