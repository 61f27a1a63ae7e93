/*
 * Drives a real welcome sheet by clicking its buttons and checks the footer, the page transitions,
 * the brand mark's entrance, the object names and the placement on screen. Most tests go through
 * SheetFixture, which shows a sheet over a session that counts completions. Page changes are
 * animated, so tests set the animation's clock by hand instead of sleeping: a click starts the
 * change, and settle() ends it before the next step. The placement test builds its own sheets
 * because they need a parent window.
 */
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QVariantAnimation>
#include <gtest/gtest.h>

#include "MainWindow/WindowPlacement.h"
#include "Tokens/ColorTokens.h"
#include "Views/BrandMark.h"
#include "Views/OneShotEntrance.h"
#include "Views/WelcomePage.h"
#include "Welcome/PageDots.h"
#include "Welcome/WelcomePageArea.h"
#include "Welcome/WelcomeSession.h"
#include "Welcome/WelcomeSheet.h"

using namespace quillmoor::appkit;
using namespace quillmoor::design;

namespace {

class CountingSession final : public WelcomeSession {
public:
    // A count rather than a flag, so a tour that reported its end twice would fail the checks for
    // 1.
    int completions = 0;
    void completeOnboarding() override { ++completions; }
};

struct SheetFixture {
    // Declared before the sheet because the sheet is constructed with a reference to it; members
    // are destroyed in reverse, so the session also outlives the sheet.
    CountingSession session;
    WelcomeSheet sheet;
    explicit SheetFixture(bool reduceMotion = false) : sheet(session, reduceMotion, QLocale(QLocale::English)) {
        sheet.show();
    }
    // Ends a running page change as if its time had passed.
    void settle() {
        // Moving the clock to the full duration brings the animation to its end. With no
        // transition running, as under reduce motion, this does nothing.
        if (QVariantAnimation *t = sheet.pageArea()->transition()) t->setCurrentTime(t->duration());
    }
    void goTo(int page) {
        // Only moves forward: asking for the current page or an earlier one clicks nothing. Each
        // change is settled before the next click, so two transitions do not overlap.
        while (sheet.page() < page) {
            sheet.nextButton()->click();
            settle();
        }
    }
    QString title() const {
        // The cast is unchecked, so the current page must be a WelcomePage.
        return static_cast<WelcomePage *>(sheet.pageArea()->currentPage())->titleLabel()->text();
    }
};

TEST(WelcomeSheetTest, FooterOffersTheRightButtonsAndDotOnEveryPage) {
    const struct {
        int page;
        bool back;
        bool next;
        bool getStarted;
        const char *title;
    } cases[] = {
        {0, false, true, false, "Welcome to Quillmoor Explorer"},
        {1, true, true, false, "Hold the tree still"},
        {2, true, true, false, "Look inside any process"},
        {3, false, false, true, "Private by design"},
    };
    // One sheet walks through all the cases, so they must be listed in ascending page order for
    // goTo() to reach them.
    SheetFixture f;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.page);
        f.goTo(c.page);
        ASSERT_EQ(f.sheet.page(), c.page);
        EXPECT_TRUE(f.sheet.skipButton()->isVisible());
        EXPECT_EQ(f.sheet.backButton()->isVisible(), c.back);
        EXPECT_EQ(f.sheet.nextButton()->isVisible(), c.next);
        EXPECT_EQ(f.sheet.getStartedButton()->isVisible(), c.getStarted);
        EXPECT_EQ(f.title(), QString::fromUtf8(c.title));
        const PageDots *dots = f.sheet.dots();
        ASSERT_EQ(dots->count(), 4);
        EXPECT_EQ(dots->current(), c.page);
        // The accent is resolved against the dots' own palette, so the comparison holds in a light
        // or a dark scheme.
        const QColor accent = ColorTokens::color(ColorTokens::Accent::primary, dots->palette());
        // Comparing the two conditions checks both directions: the current dot has the accent and
        // the other three do not.
        for (int i = 0; i < dots->count(); ++i) EXPECT_EQ(dots->dotColor(i) == accent, i == c.page) << i;
    }
    // Walking to the last page must not count as finishing; only the closing buttons do that.
    EXPECT_EQ(f.session.completions, 0);
}

TEST(WelcomeSheetTest, SkipOnTheLastPageEndsTheTourLikeGetStarted) {
    for (const bool viaSkip : {true, false}) {
        // Each way out needs a fresh sheet, because the click closes it.
        SheetFixture f;
        f.goTo(3);
        (viaSkip ? f.sheet.skipButton() : f.sheet.getStartedButton())->click();
        EXPECT_EQ(f.session.completions, 1);
        EXPECT_FALSE(f.sheet.isVisible());
        EXPECT_EQ(f.sheet.result(), QDialog::Accepted);
    }
    // Skip also completes the tour from page 0, without the later pages having been seen.
    SheetFixture first;
    first.sheet.skipButton()->click();
    EXPECT_EQ(first.session.completions, 1);
}

TEST(WelcomeSheetTest, ANewPageEntersFromTheTrailingEdgeAndTheOldOneLeavesTowardsTheLeading) {
    SheetFixture f;
    // Taken before the click, since currentPage() is the incoming page from then on. It is used
    // only until settle(), after which the area has no leaving page.
    QWidget *first = f.sheet.pageArea()->currentPage();
    f.sheet.nextButton()->click();
    QVariantAnimation *transition = f.sheet.pageArea()->transition();
    ASSERT_NE(transition, nullptr);
    EXPECT_EQ(transition->duration(), 180);
    EXPECT_EQ(f.sheet.pageArea()->leavingPage(), first);
    const int width = f.sheet.pageArea()->width();
    // Half of the 180 ms. The checks ask only for a progress strictly between 0 and 1, so they do
    // not depend on the easing curve.
    transition->setCurrentTime(90);
    const double p = f.sheet.pageArea()->progress();
    EXPECT_GT(p, 0.0);
    EXPECT_LT(p, 1.0);
    EXPECT_GT(f.sheet.pageArea()->currentPage()->x(), 0);
    EXPECT_LT(first->x(), 0);
    // The dots and buttons changed at once.
    EXPECT_EQ(f.sheet.dots()->current(), 1);
    EXPECT_TRUE(f.sheet.backButton()->isVisible());

    f.settle();
    EXPECT_EQ(f.sheet.pageArea()->currentPage()->x(), 0);
    EXPECT_EQ(f.sheet.pageArea()->leavingPage(), nullptr);

    // Back also brings its page in from the trailing edge.
    f.sheet.backButton()->click();
    ASSERT_NE(f.sheet.pageArea()->transition(), nullptr);
    f.sheet.pageArea()->transition()->setCurrentTime(30);
    // At 30 of 180 ms, a sixth of the way, the page must still be more than half a width to the
    // right. A page coming from the leading edge would have a negative x here.
    EXPECT_GT(f.sheet.pageArea()->currentPage()->x(), width / 2);
}

TEST(WelcomeSheetTest, TheBrandMarkEntrancePlaysOncePerPresentation) {
    for (const bool reduceMotion : {false, true}) {
        SCOPED_TRACE(reduceMotion);
        SheetFixture f(reduceMotion);
        EXPECT_TRUE(f.sheet.didPlayBrandMarkEntrance());
        auto *mark = f.sheet.pageArea()->currentPage()->findChild<BrandMark *>();
        ASSERT_NE(mark, nullptr);
        auto *entrance = mark->findChild<OneShotEntrance *>();
        ASSERT_NE(entrance, nullptr);
        // Under reduce motion the entrance object exists but has no animation, while
        // didPlayBrandMarkEntrance() is true in both cases.
        EXPECT_EQ(entrance->animation() != nullptr, !reduceMotion);

        f.sheet.nextButton()->click();
        // With reduce motion the page is swapped at once.
        EXPECT_EQ(f.sheet.pageArea()->transition() == nullptr, reduceMotion);
        f.settle();
        f.sheet.backButton()->click();
        f.settle();
        // Looked up again through the current page, so the test does not rely on the first page's
        // widgets having been kept.
        auto *again = f.sheet.pageArea()->currentPage()->findChild<BrandMark *>();
        ASSERT_NE(again, nullptr);
        auto *secondEntrance = again->findChild<OneShotEntrance *>();
        EXPECT_EQ(secondEntrance->animation(), nullptr);
        // Without an animation the entrance must stand at its end state; a progress of 0 would
        // leave the mark as it looks before entering.
        EXPECT_DOUBLE_EQ(secondEntrance->progress(), 1.0);
    }
    // A new presentation plays it again.
    SheetFixture next;
    auto *mark = next.sheet.pageArea()->currentPage()->findChild<BrandMark *>();
    EXPECT_NE(mark->findChild<OneShotEntrance *>()->animation(), nullptr);
}

TEST(WelcomeSheetTest, AutomationFindsTheSheetAndItsButtons) {
    SheetFixture f;
    EXPECT_EQ(f.sheet.objectName(), QStringLiteral("qlm.welcome.sheet"));
    EXPECT_EQ(f.sheet.skipButton()->objectName(), QStringLiteral("qlm.welcome.skip"));
    EXPECT_EQ(f.sheet.nextButton()->objectName(), QStringLiteral("qlm.welcome.next"));
    EXPECT_EQ(f.sheet.getStartedButton()->objectName(), QStringLiteral("qlm.welcome.getStarted"));
    EXPECT_TRUE(f.sheet.backButton()->objectName().isEmpty());
    EXPECT_EQ(f.sheet.size(), WelcomeSheet::fixedSize);
    EXPECT_EQ(f.sheet.windowModality(), Qt::WindowModal);
    for (QPushButton *b : f.sheet.findChildren<QPushButton *>()) {
        // Push buttons in a QDialog are autoDefault unless told otherwise, which would let Return
        // press one of them.
        EXPECT_FALSE(b->isDefault() || b->autoDefault()) << b->text().toStdString();
        EXPECT_FALSE(b->text().isEmpty());
    }
}

// Over a window near an edge of the screen the sheet stays whole on the available area, with room for the title
// bar the window manager puts above it; over a window with room around it, it is centred. The test screen is
// 800 × 600, as wide as a 1600 × 1000 screen at scale 2.
TEST(WelcomeSheetTest, TheSheetStaysInsideTheAvailableAreaWithRoomForItsTitleBar) {
    const struct Case {
        const char *name;
        QRect window;
        bool centred;
    } cases[] = {
        {"the first window on an 800 px wide screen, at its top", QRect(0, 0, 792, 466), false},
        {"room around the sheet", QRect(100, 60, 600, 500), true},
        {"at the bottom right, partly past the edges", QRect(400, 300, 600, 400), false},
        {"above the top edge", QRect(0, -100, 800, 400), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        window.setGeometry(c.window);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        // Must outlive the sheet, so it is declared first.
        CountingSession session;
        WelcomeSheet sheet(session, false, QLocale(QLocale::English), &window);
        sheet.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
        QCoreApplication::processEvents();
        const QRect available = window.screen()->availableGeometry();
        // Margins the window manager is expected to add. Adding them to the sheet's geometry below
        // gives the outer rectangle that has to fit, title bar included.
        const QMargins decorations = WindowPlacement::expectedDecorations(sheet);
        EXPECT_GT(decorations.top(), 0);
        EXPECT_TRUE(available.contains(sheet.geometry().marginsAdded(decorations)))
            << sheet.x() << "," << sheet.y();
        EXPECT_EQ(sheet.size(), WelcomeSheet::fixedSize);
        if (c.centred) {
            // Outer frames are compared, so the title bars count towards the centring.
            EXPECT_EQ(sheet.frameGeometry().center(), window.frameGeometry().center());
        }

        // Moved by the window manager after the sheet came up, the window takes the sheet with it, on the area.
        window.move(window.pos() + QPoint(0, -60));
        QCoreApplication::processEvents();
        EXPECT_TRUE(available.contains(sheet.geometry().marginsAdded(decorations)))
            << sheet.x() << "," << sheet.y();
    }
}

}  // namespace
