// Pure token rules: density, motion, status-dot geometry, colour resolution.
#include "Environment/AccessibilitySettings.h"
#include "Environment/DesignEnvironment.h"
#include "Tokens/ColorTokens.h"
#include "Tokens/MotionTokens.h"
#include "Tokens/QlmDensity.h"
#include "Tokens/QlmStatusDotLayout.h"

#include <QWidget>
#include <gtest/gtest.h>

using namespace quillmoor::design;

// Checks the rules that turn settings into lengths, animations and colours, mostly by running
// tables of inputs against literal results. Density, motion and colour results depend only on the
// arguments. The status-dot lengths also depend on the shared contrast setting, which their
// fixture resets after each test. Environment values are stored per widget and looked up through
// its ancestors, so that test builds a small widget tree of its own.
TEST(QlmDensityTest, RawValuesMatchExactly) {
    struct Case {
        QString raw;
        std::optional<QlmDensity> expected;
    };
    // Matching is exact: a capital, a leading space or an empty string gives no value rather than
    // a default, and the caller has to choose one.
    const Case cases[] = {
        {QStringLiteral("compact"), QlmDensity::compact},
        {QStringLiteral("comfortable"), QlmDensity::comfortable},
        {QStringLiteral("roomy"), QlmDensity::roomy},
        {QStringLiteral("Roomy"), std::nullopt},
        {QStringLiteral("COMPACT"), std::nullopt},
        {QStringLiteral(" roomy"), std::nullopt},
        {QString(), std::nullopt},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(densityFromRawValue(c.raw), c.expected) << c.raw.toStdString();
    }
    // The round trip over the full list catches a density whose name can be written but not read
    // back.
    for (const QlmDensity density : kAllDensities) {
        EXPECT_EQ(densityFromRawValue(rawValue(density)), density);
    }
}

TEST(QlmDensityTest, LengthsPerCase) {
    struct Case {
        QlmDensity density;
        int rowHeight;
        int indentStep;
    };
    const Case cases[] = {
        {QlmDensity::compact, 22, 14}, {QlmDensity::comfortable, 26, 16}, {QlmDensity::roomy, 32, 20}};
    for (const Case &c : cases) {
        EXPECT_EQ(rowHeight(c.density), c.rowHeight);
        EXPECT_EQ(indentStep(c.density), c.indentStep);
    }
}

TEST(QlmDensityTest, LargeTextForcesRoomy) {
    struct Case {
        QlmDensity preferred;
        ContentSizeCategory size;
        QlmDensity expected;
    };
    // The switch lies between extraLarge, which keeps the preferred density, and extraExtraLarge,
    // which forces roomy. Small text does not tighten the rows: extraSmall leaves comfortable as
    // it is.
    const Case cases[] = {
        {QlmDensity::compact, ContentSizeCategory::large, QlmDensity::compact},
        {QlmDensity::compact, ContentSizeCategory::extraLarge, QlmDensity::compact},
        {QlmDensity::compact, ContentSizeCategory::extraExtraLarge, QlmDensity::roomy},
        {QlmDensity::comfortable, ContentSizeCategory::extraExtraExtraLarge, QlmDensity::roomy},
        {QlmDensity::compact, ContentSizeCategory::accessibilityMedium, QlmDensity::roomy},
        {QlmDensity::comfortable, ContentSizeCategory::accessibilityExtraExtraExtraLarge, QlmDensity::roomy},
        {QlmDensity::comfortable, ContentSizeCategory::extraSmall, QlmDensity::comfortable},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(resolvedDensity(c.preferred, c.size), c.expected) << static_cast<int>(c.size);
    }
}

TEST(MotionTokensTest, ReduceMotionKeepsOnlyMicroTransitions) {
    // The two timing curves share their control points and differ only in duration. The ease-out
    // is the one animation left under reduced motion, with a fixed length of 0.08 s.
    const Animation curve0{Animation::Kind::timingCurve, 0, {0.4, 0.0}, {0.2, 1.0}};
    const Animation curve18{Animation::Kind::timingCurve, 0.18, {0.4, 0.0}, {0.2, 1.0}};
    const Animation easeOut{Animation::Kind::easeOut, 0.08, {0.0, 0.0}, {0.58, 1.0}};
    struct Case {
        double duration;
        bool reduceMotion;
        std::optional<Animation> expected;
    };
    // Without reduced motion the requested duration is kept, even 0. With it, requests up to and
    // including 0.08 s all become the 0.08 s ease-out, so 0.05 is lengthened, and anything longer
    // gives no animation. The 0.0801 case pins the limit.
    const Case cases[] = {
        {0, false, curve0},    {0.18, false, curve18},     {0.08, true, easeOut},      {0, true, easeOut},
        {0.05, true, easeOut}, {0.18, true, std::nullopt}, {0.24, true, std::nullopt}, {0.0801, true, std::nullopt},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(MotionTokens::animation(c.duration, c.reduceMotion), c.expected)
            << c.duration << " reduce=" << c.reduceMotion;
    }
    EXPECT_EQ(curve0.durationMs(), 0);
    EXPECT_EQ(easeOut.durationMs(), 80);
}

TEST(MotionTokensTest, EasingCurveFollowsControlPoints) {
    const auto animation = MotionTokens::animation(MotionTokens::shortDuration, false);
    // Stops the test when there is no animation, since the next line dereferences the optional.
    ASSERT_TRUE(animation);
    const QEasingCurve curve = animation->easingCurve();
    EXPECT_DOUBLE_EQ(curve.valueForProgress(0.0), 0.0);
    EXPECT_NEAR(curve.valueForProgress(1.0), 1.0, 1e-9);
    // Slow in, fast middle, long settle: well past the linear midpoint at half the time.
    EXPECT_GT(curve.valueForProgress(0.5), 0.7);
    // At a tenth of the time less than a tenth of the way is covered, which rules out a linear or
    // ease-out curve.
    EXPECT_LT(curve.valueForProgress(0.1), 0.1);
}

class StatusDotLayoutTest : public ::testing::Test {
protected:
    // Runs even when a test ends early on a failed assertion, so increased contrast cannot carry
    // over into other tests.
    void TearDown() override { AccessibilitySettings::shared().setIncreaseContrast(false); }
};

TEST_F(StatusDotLayoutTest, IncreaseContrastIsReadOnEveryCall) {
    struct Case {
        bool increaseContrast;
        double diameter;
        double radius;
        bool outline;
    };
    // Going back to false in the third case matters: a value cached by an earlier call would still
    // read 8. The radius is half the diameter, which makes the dot a full circle.
    const Case cases[] = {{false, 6, 3, false}, {true, 8, 4, true}, {false, 6, 3, false}};
    for (const Case &c : cases) {
        AccessibilitySettings::shared().setIncreaseContrast(c.increaseContrast);
        EXPECT_EQ(QlmStatusDotLayout::diameter(), c.diameter);
        EXPECT_EQ(QlmStatusDotLayout::cornerRadius(), c.radius);
        EXPECT_EQ(QlmStatusDotLayout::showsContrastOutline(), c.outline);
    }
}

TEST(DesignEnvironmentTest, NearestAncestorWinsElseDefaults) {
    QWidget window;
    auto *panel = new QWidget(&window);
    auto *leaf = new QWidget(panel);
    // Outside the window's tree, so it shows the defaults that apply when no ancestor has a value.
    QWidget outsider;
    EXPECT_EQ(DesignEnvironment::density(&outsider), QlmDensity::comfortable);
    EXPECT_FALSE(DesignEnvironment::uiTestMode(&outsider));

    DesignEnvironment::setDensity(&window, QlmDensity::compact);
    DesignEnvironment::setUITestMode(&window, true);
    // The panel has no value of its own yet, so the search from the leaf goes past it to the
    // window.
    EXPECT_EQ(DesignEnvironment::density(leaf), QlmDensity::compact);
    EXPECT_TRUE(DesignEnvironment::uiTestMode(leaf));
    // Now the panel is the nearer ancestor and hides the window's value from the leaf. The window
    // itself must stay compact, as a value set on a child does not travel upwards.
    DesignEnvironment::setDensity(panel, QlmDensity::roomy);
    EXPECT_EQ(DesignEnvironment::density(leaf), QlmDensity::roomy);
    EXPECT_EQ(DesignEnvironment::density(&window), QlmDensity::compact);
}

TEST(ColorTokensTest, FollowsPaletteAndAppearance) {
    QPalette light;
    light.setColor(QPalette::Window, QColor(240, 240, 240));
    light.setColor(QPalette::WindowText, Qt::black);
    light.setColor(QPalette::Highlight, QColor(10, 100, 200));
    // Starts as a copy, so the two palettes share the highlight and differ only in window and text
    // colour.
    QPalette dark = light;
    dark.setColor(QPalette::Window, QColor(30, 30, 30));
    dark.setColor(QPalette::WindowText, Qt::white);

    EXPECT_FALSE(ColorTokens::isDark(light));
    EXPECT_TRUE(ColorTokens::isDark(dark));
    // The accent is the palette's highlight and the primary content its window text, so both
    // follow the desktop's colours.
    EXPECT_EQ(ColorTokens::color(ColorTokens::Accent::primary, light), QColor(10, 100, 200));
    EXPECT_EQ(ColorTokens::color(ColorTokens::Content::primary, dark), QColor(Qt::white));
    EXPECT_EQ(ColorTokens::color(ColorTokens::Surface::rowHover, light),
              ColorTokens::color(ColorTokens::Content::quaternary, light));

    // These colours are looked up by name with a separate light and dark value. The test asks that
    // both exist and differ, so one value entered for both appearances is caught.
    const char *names[] = {"qlm.surface.scrim.frozen", "qlm.status.stopped", "qlm.status.zombie",
                           "qlm.status.unknown",       "qlm.delta.spawned",  "qlm.delta.spawned.bg",
                           "qlm.delta.terminated"};
    for (const char *name : names) {
        const auto lightColor = ColorTokens::namedColor(QString::fromLatin1(name), false);
        const auto darkColor = ColorTokens::namedColor(QString::fromLatin1(name), true);
        // Both optionals are dereferenced below, so a missing colour has to end the test here.
        ASSERT_TRUE(lightColor && darkColor) << name;
        EXPECT_NE(*lightColor, *darkColor) << name;
    }
    // Ties the two routes together: given a dark palette, the token must pick the dark value of
    // the named colour.
    EXPECT_EQ(ColorTokens::color(ColorTokens::Status::zombie, dark),
              ColorTokens::namedColor("qlm.status.zombie", true));
}
