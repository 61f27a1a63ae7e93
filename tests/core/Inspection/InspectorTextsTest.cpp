// Inspector texts come from the core tables in the current locale's language.
#include <gtest/gtest.h>

#include <QLocale>

#include "Inspection/ApproximateFormat.h"
#include "Inspection/InspectorTexts.h"

namespace quillmoor::core {
namespace {

// The default locale is global to the program, so a test that changes it must put it back or later
// tests would read texts in the wrong language.
class InspectorTextsTest : public ::testing::Test {
protected:
    void TearDown() override { QLocale::setDefault(previous_); }

private:
    // Default construction copies the locale in force when the fixture is built, before the test
    // body runs.
    QLocale previous_;
};

TEST_F(InspectorTextsTest, LooksKeysUpInTheCurrentLanguage) {
    const struct {
        QLocale::Language language;
        const char *key;
        const char *fallback;
        QString expected;
    } cases[] = {
        {QLocale::English, "inspector.commandLine.restricted", nullptr,
         QStringLiteral("The command line of this process is not available.")},
        {QLocale::German, "inspector.commandLine.helperRequired", nullptr,
         QStringLiteral("Zum Lesen der Befehlszeile dieses Prozesses wird der privilegierte Helfer benötigt.")},
        {QLocale::German, "inspector.approx.label", "%1 (approx.)", QStringLiteral("%1 (ca.)")},
        {QLocale::English, "inspector.no.such.key", "fallback", QStringLiteral("fallback")},
        {QLocale::English, "inspector.no.such.key", nullptr, QStringLiteral("inspector.no.such.key")},
    };
    // An unknown key gives the fallback, and without a fallback the key itself, so a missing text
    // stays visible.
    for (const auto &c : cases) {
        QLocale::setDefault(QLocale(c.language));
        EXPECT_EQ(inspectorText(c.key, c.fallback), c.expected) << c.key;
    }
    // The loop ended on English, so German is set again before the label's placeholder is filled
    // with 12.
    QLocale::setDefault(QLocale(QLocale::German));
    EXPECT_EQ(ApproximateFormat::approxLabel(QStringLiteral("12")), QStringLiteral("12 (ca.)"));
}

}  // namespace
}  // namespace quillmoor::core
