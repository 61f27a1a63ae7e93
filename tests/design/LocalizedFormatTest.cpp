// Placeholder filling, the text tables and locating the resource folder.
#include "Bundle/DesignResourceBundle.h"
#include "Localization/LocalizedFormat.h"
#include "Localization/TextLookup.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace quillmoor::design;

// Each row goes through formatLocalized in the C locale, which writes no group separators, so
// 12345 stays 12345. Whatever can't be filled is left exactly as written instead of being dropped
// or failing.
TEST(LocalizedFormatTest, FillsPlaceholders) {
    struct Case {
        QString format;
        QList<LocalizedArgument> arguments;
        QString expected;
    };
    // Positions count from 1: with the arguments "a" and 7, %2$lld takes 7 and %1$@ takes "a",
    // giving "7 then a". A doubled percent sign becomes one, while a placeholder without an
    // argument, a lone trailing percent sign and an unknown conversion such as %q keep their text.
    const Case cases[] = {
        {QStringLiteral("frozen · %lld pending"), {qint64(3)}, QStringLiteral("frozen · 3 pending")},
        {QStringLiteral("%@ · +%lld · −%lld"),
         {QStringLiteral("Before deploy"), qint64(2), qint64(1)},
         QStringLiteral("Before deploy · +2 · −1")},
        {QStringLiteral("%2$lld then %1$@"), {QStringLiteral("a"), qint64(7)}, QStringLiteral("7 then a")},
        {QStringLiteral("100%% of %lld"), {qint64(12345)}, QStringLiteral("100% of 12345")},
        {QStringLiteral("missing %lld and %@"), {qint64(1)}, QStringLiteral("missing 1 and %@")},
        {QStringLiteral("trailing %"), {}, QStringLiteral("trailing %")},
        {QStringLiteral("odd %q"), {qint64(1)}, QStringLiteral("odd %q")},
        {QStringLiteral("negative %lld"), {qint64(-4)}, QStringLiteral("negative -4")},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(formatLocalized(c.format, c.arguments, QLocale::c()), c.expected) << c.format.toStdString();
    }
}

TEST(TextTableTest, MissingKeysReadAsThemselves) {
    // The entry "n" holds a number, not a string, so it is left out and the table counts one
    // entry.
    const TextTable table = TextTable::fromJson(R"({"Live order paused": "Reihenfolge angehalten", "n": 3})");
    EXPECT_EQ(table.size(), 1);
    EXPECT_EQ(table.text(QStringLiteral("Live order paused")), QStringLiteral("Reihenfolge angehalten"));
    EXPECT_EQ(table.text(QStringLiteral("PID")), QStringLiteral("PID"));
    // Text that doesn't parse as JSON gives a table that still answers each key with the key
    // itself.
    EXPECT_EQ(TextTable::fromJson("not json").text(QStringLiteral("x")), QStringLiteral("x"));
}

TEST(TextTableTest, BundledEnglishTableHoldsTheDesignKeys) {
    EXPECT_EQ(localizedText(DesignTexts::design(), QStringLiteral("frozen · %lld pending"), {qint64(0)}, QLocale::c()),
              QStringLiteral("frozen · 0 pending"));
    EXPECT_EQ(DesignTexts::design().text(QStringLiteral("Live order paused")), QStringLiteral("Live order paused"));
}

namespace {
// ASSERT_* needs a function returning void and leaves only this helper when it fails; the calling
// test runs on.
void makeBundle(const QDir &root, const QString &name, bool withColors) {
    ASSERT_TRUE(root.mkpath(name));
    if (withColors) {
        QFile file(root.filePath(name + QStringLiteral("/Colors.json")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("{}");
    }
}
} // namespace

TEST(DesignResourceBundleTest, FirstUsableCandidateWins) {
    QTemporaryDir first;
    QTemporaryDir second;
    const QStringList names = QuillmoorDesignBundle::embeddedNames();
    // The first folder has names.at(0) without Colors.json and names.at(1) with it; the second has
    // a complete names.at(0). Finding first/names.at(1) shows two rules: a folder without
    // Colors.json is passed over, and all names are tried in one location before the next
    // location.
    makeBundle(QDir(first.path()), names.at(0), false);
    makeBundle(QDir(first.path()), names.at(1), true);
    makeBundle(QDir(second.path()), names.at(0), true);

    const auto found = DesignResourceBundle::locate({first.path(), second.path()}, names);
    EXPECT_EQ(found.root(), QDir(first.path()).filePath(names.at(1)));

    // With no candidate found, locate still returns an object that can be queried: it is not
    // usable, reads no resource and yields a text table that falls back to its keys.
    const auto none = DesignResourceBundle::locate({QDir(first.path()).filePath(QStringLiteral("nothing"))}, names);
    EXPECT_FALSE(none.isUsable());
    EXPECT_FALSE(none.readResource(QStringLiteral("Colors"), QStringLiteral("json")));
    EXPECT_EQ(TextTable::fromBundle(none, QLocale::c()).text(QStringLiteral("Live order paused")),
              QStringLiteral("Live order paused"));
}

TEST(DesignResourceBundleTest, CompiledInBundleIsUsable) {
    const auto &bundle = QuillmoorDesignBundle::resources();
    EXPECT_TRUE(bundle.isUsable());
    EXPECT_TRUE(bundle.resourcePath(QStringLiteral("qlm.brand.mark"), QStringLiteral("svg")));
}
