// Empty and loading placeholders, the welcome page and the one-shot entrance.
#include "Environment/AccessibilitySettings.h"
#include "Environment/DesignEnvironment.h"
#include "Views/BrandMark.h"
#include "Views/EmptyStateView.h"
#include "Views/LoadingStateView.h"
#include "Views/OneShotEntrance.h"
#include "Views/WelcomePage.h"

#include <QLabel>
#include <QPushButton>
#include <QVariantAnimation>
#include <gtest/gtest.h>

using namespace quillmoor::design;

TEST(EmptyStateViewTest, BodyAndButtonOnlyWhenGiven) {
    struct Case {
        std::optional<QString> body;
        std::optional<QString> actionTitle;
        bool withAction;
        bool expectButton;
    };
    // An empty QString still counts as a given body, because the optional holds a value, so a
    // third label is built for it. The button needs both a title and an action; either one alone
    // gives none.
    const Case cases[] = {
        {std::nullopt, std::nullopt, false, false},
        {QString(), std::nullopt, false, false},
        {QStringLiteral("Details"), QStringLiteral("Install"), false, false},
        {std::nullopt, std::nullopt, true, false},
        {QStringLiteral("Details"), QStringLiteral("Install"), true, true},
    };
    for (const Case &c : cases) {
        int presses = 0;
        // A default-constructed std::function is empty, which is how a row without an action is
        // passed on.
        std::function<void()> action;
        if (c.withAction) {
            action = [&presses] { ++presses; };
        }
        EmptyStateView view(QStringLiteral("lock.shield"), QStringLiteral("Restricted"), c.body, c.actionTitle, action);
        EXPECT_EQ(view.bodyText(), c.body);
        // Symbol, title, then the optional body and button.
        EXPECT_EQ(view.findChildren<QLabel *>().size(), c.body ? 3 : 2);
        // This has to stop the test on a mismatch, since the lines below use the button pointer.
        ASSERT_EQ(view.actionButton() != nullptr, c.expectButton);
        if (c.expectButton) {
            EXPECT_EQ(view.actionButton()->text(), *c.actionTitle);
            // click() runs the connected action before it returns, so the counter can be read at
            // once.
            view.actionButton()->click();
            EXPECT_EQ(presses, 1);
        }
    }
}

class LoadingStateViewTest : public ::testing::Test {
protected:
    // Reduce motion is process-wide as well, so it is put back even when a test has failed.
    void TearDown() override { AccessibilitySettings::shared().setReduceMotion(false); }
};

TEST_F(LoadingStateViewTest, StillSymbolUnderReduceMotionOrUITestMode) {
    struct Case {
        bool reduceMotion;
        bool uiTestMode;
        bool still;
    };
    // Either condition is enough for the still symbol; the animated one appears only when both are
    // off.
    const Case cases[] = {{false, false, false}, {true, false, true}, {false, true, true}, {true, true, true}};
    for (const Case &c : cases) {
        // A new window for each row starts without a mode from the previous one, and it deletes
        // the view it owns.
        QWidget window;
        // The mode is set on the window, not on the view, which therefore has to find it through
        // its parent.
        DesignEnvironment::setUITestMode(&window, c.uiTestMode);
        AccessibilitySettings::shared().setReduceMotion(c.reduceMotion);
        auto *view = new LoadingStateView(QStringLiteral("Loading processes…"), std::nullopt, &window);
        window.show();
        EXPECT_EQ(view->showsStillIndicator(), c.still) << c.reduceMotion << c.uiTestMode;
        // The static rule and the live widget are held to the same expectation, so they can't
        // drift apart.
        EXPECT_EQ(LoadingStateView::usesStillIndicator(c.reduceMotion, c.uiTestMode), c.still);
    }
}

TEST_F(LoadingStateViewTest, SwapsWithoutBeingRebuilt) {
    QWidget window;
    auto *view = new LoadingStateView(QStringLiteral("Loading"), QStringLiteral("Body"), &window);
    window.show();
    EXPECT_FALSE(view->showsStillIndicator());
    AccessibilitySettings::shared().setReduceMotion(true);
    EXPECT_TRUE(view->showsStillIndicator());
    // Motion is switched back on before the test mode is set, so the mode alone accounts for the
    // last result. Both changes happen while the same view is on screen.
    AccessibilitySettings::shared().setReduceMotion(false);
    DesignEnvironment::setUITestMode(&window, true);
    EXPECT_TRUE(view->showsStillIndicator());
}

TEST(WelcomePageTest, BuildsArtOnceAndLimitsTheBody) {
    int builds = 0;
    // Each of the 400 letters is replaced by "word ", giving 2000 characters with spaces, so the
    // body can wrap.
    WelcomePage page(QStringLiteral("Welcome"),
                     QString(400, QLatin1Char('w')).replace(QLatin1Char('w'), QStringLiteral("word ")), [&builds] {
                         ++builds;
                         return new BrandMark(96);
                     });
    EXPECT_EQ(builds, 1);
    ASSERT_NE(page.art(), nullptr);
    // The page becomes the parent of the art the factory returns and, by Qt's rules, deletes it
    // with itself.
    EXPECT_EQ(page.art()->parentWidget(), &page);
    page.resize(900, 600);
    page.show();
    // The body stays within 420 pixels although the page is 900 wide.
    EXPECT_LE(page.bodyLabel()->width(), 420);
    EXPECT_GT(page.bodyLabel()->height(), page.titleLabel()->height()); // wrapped onto several lines
    // Centred with at least the 24-pixel padding.
    const QRect art = page.art()->geometry();
    // QRect::center() rounds to whole pixels, so an exactly centred widget may be off by one.
    EXPECT_NEAR(art.center().x(), page.width() / 2, 1);
    EXPECT_GE(art.top(), 24);
}

TEST(OneShotEntranceTest, AppearRule) {
    struct Case {
        bool didPlay;
        bool reduceMotion;
        OneShotEntrance::Step expected;
    };
    // The first flag says whether to record the entrance as played, the second whether to animate.
    // With reduced motion it is recorded but not animated, so it won't play later if the setting
    // changes; once played, neither happens.
    const Case cases[] = {{false, false, {true, true}},
                          {false, true, {true, false}},
                          {true, false, {false, false}},
                          {true, true, {false, false}}};
    for (const Case &c : cases) {
        EXPECT_EQ(OneShotEntrance::onAppear(c.didPlay, c.reduceMotion), c.expected);
    }
}

TEST(OneShotEntranceTest, PlaysOnceAcrossRebuilds) {
    // The flag lives outside the widgets and is written through the binding, so it survives when
    // the first art is destroyed at the end of the inner block.
    bool didPlay = false;
    {
        QWidget art;
        OneShotEntrance *entrance = OneShotEntrance::apply(&art, FlagBinding::to(didPlay), false);
        // Applying the entrance starts nothing: the content stays hidden at progress 0 until the
        // widget is shown.
        EXPECT_FALSE(entrance->isVisible());
        EXPECT_EQ(entrance->progress(), 0.0);
        art.show();
        EXPECT_TRUE(didPlay); // recorded when it starts
        ASSERT_NE(entrance->animation(), nullptr);
        EXPECT_EQ(entrance->animation()->duration(), 180);
        EXPECT_EQ(entrance->animation()->state(), QAbstractAnimation::Running);
        // Jumping to the end of the 180 ms updates the progress immediately, so the test needn't
        // wait.
        entrance->animation()->setCurrentTime(180);
        EXPECT_DOUBLE_EQ(entrance->progress(), 1.0);
    }
    QWidget rebuilt;
    OneShotEntrance *again = OneShotEntrance::apply(&rebuilt, FlagBinding::to(didPlay), false);
    rebuilt.show();
    // On the rebuilt widget no animation is even created, and the content stands at full progress
    // from the start.
    EXPECT_EQ(again->animation(), nullptr);
    EXPECT_DOUBLE_EQ(again->progress(), 1.0);
}

TEST(OneShotEntranceTest, EffectHidesThenShrinksThenShowsTheContent) {
    QWidget host;
    host.resize(100, 100);
    auto *art = new QWidget(&host);
    art->setGeometry(0, 0, 100, 100);
    // Filling the background makes the plain widget paint its whole area red, up to the corner
    // pixel tested below.
    art->setAutoFillBackground(true);
    QPalette palette = art->palette();
    palette.setColor(QPalette::Window, Qt::red);
    art->setPalette(palette);
    auto *effect = new EntranceEffect();
    // The widget takes ownership of the effect, so the pointer stays valid only as long as the art
    // does.
    art->setGraphicsEffect(effect);
    host.show();
    struct Case {
        double progress;
        bool cornerPainted;
        bool centrePainted;
    };
    // A quarter in, the content is at 97 % around the centre, so the corner pixel stays empty.
    const Case cases[] = {{0.0, false, false}, {0.25, false, true}, {1.0, true, true}};
    // White and grey backgrounds have equal red and green, so an excess of red marks the content
    // even where it is blended. At 97 % of 100 pixels, 1.5 pixels stay free on each side, which
    // uncovers (0, 0) but not the centre.
    const auto reddish = [](QColor pixel) { return pixel.red() > pixel.green() + 60; };
    for (const Case &c : cases) {
        effect->setProgress(c.progress);
        // grab() renders straight away, so each progress value is seen without running the event
        // loop.
        const QImage image = host.grab().toImage();
        EXPECT_EQ(reddish(image.pixelColor(0, 0)), c.cornerPainted) << c.progress;
        EXPECT_EQ(reddish(image.pixelColor(50, 50)), c.centrePainted) << c.progress;
    }
}

TEST(OneShotEntranceTest, ReduceMotionShowsAtOnce) {
    bool didPlay = false;
    QWidget art;
    OneShotEntrance *entrance = OneShotEntrance::apply(&art, FlagBinding::to(didPlay), true);
    art.show();
    // The entrance counts as played although nothing moved, in line with the appear rule above.
    EXPECT_TRUE(didPlay);
    EXPECT_EQ(entrance->animation(), nullptr);
    EXPECT_DOUBLE_EQ(entrance->progress(), 1.0);
}
