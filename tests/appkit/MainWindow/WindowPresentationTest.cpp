// The window's presentation from its facts, and the observer that follows a widget's window.
#include <QMainWindow>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include "MainWindow/MainWindowPresentationObserver.h"
#include "MainWindow/WindowPresentation.h"

using namespace quillmoor::appkit;
using quillmoor::core::PollingPresentationState;

// Maps four facts about a window to one polling state, and checks an observer that reports this
// state for whichever window holds its host widget. The mapping is tested as a plain function over
// a table. The observer tests use real windows and collect the reports through a signal, mostly
// reading the last one, since the window system may cause several on the way. Exposure and
// activation arrive through events, so the tests wait for them before they read a report.
TEST(WindowPresentationTest, FirstMatchingRuleWins) {
    constexpr auto active = PollingPresentationState::active;
    constexpr auto background = PollingPresentationState::backgroundVisible;
    constexpr auto hidden = PollingPresentationState::hiddenOrMiniaturized;
    // The rows fix the order of the rules: minimised or not visible gives hidden, then active
    // gives active, then exposed gives background, and what is left is hidden. A visible window
    // that is exposed but not active passes the first two and ends as background.
    const struct Case {
        WindowPresentationFacts facts;
        PollingPresentationState expected;
    } cases[] = {
        {{.minimized = false, .visible = true, .active = true, .exposed = true}, active},
        // Active wins over exposure: an active window counts as active even before it is exposed.
        {{.minimized = false, .visible = true, .active = true, .exposed = false}, active},
        {{.minimized = false, .visible = true, .active = false, .exposed = true}, background},
        {{.minimized = false, .visible = true, .active = false, .exposed = false}, hidden},
        // Minimised wins even while the window still holds the focus.
        {{.minimized = true, .visible = true, .active = true, .exposed = true}, hidden},
        {{.minimized = false, .visible = false, .active = true, .exposed = true}, hidden},
        {{}, hidden},
    };
    for (const Case &c : cases) {
        // On failure the facts are printed run together in this order, for example
        // falsetruefalsetrue for the background row.
        EXPECT_EQ(presentationState(c.facts), c.expected)
            << c.facts.minimized << c.facts.visible << c.facts.active << c.facts.exposed;
    }
}

TEST(MainWindowPresentationObserverTest, ReportsNothingUntilTheHostIsInAWindowThenFollowsIt) {
    std::vector<PollingPresentationState> reports;
    QWidget window;
    auto *host = new QWidget(&window);
    (new QVBoxLayout(&window))->addWidget(host);
    // Declared after the window, so it is destroyed before the window deletes the host.
    MainWindowPresentationObserver observer(host);
    QObject::connect(&observer, &MainWindowPresentationObserver::presentationReported,
                     [&](PollingPresentationState s) { reports.push_back(s); });
    // Even an explicit request reports nothing here, as a widget that was never shown has no
    // native window yet.
    observer.recompute();
    EXPECT_TRUE(reports.empty());
    EXPECT_EQ(observer.observedWindow(), nullptr);

    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    ASSERT_EQ(observer.observedWindow(), window.windowHandle());
    // Reading the last element of an empty vector is undefined, so the test stops here if nothing
    // was reported.
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.back(), PollingPresentationState::active);

    // Another window taking the focus leaves this one in the background while it is still exposed.
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    EXPECT_EQ(reports.back(), PollingPresentationState::backgroundVisible);

    window.showMinimized();
    // The window system minimises in its own time, so the last report is polled for up to two
    // seconds.
    QTRY_COMPARE_WITH_TIMEOUT(reports.back(), PollingPresentationState::hiddenOrMiniaturized, 2000);
    window.showNormal();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    EXPECT_EQ(reports.back(), PollingPresentationState::active);

    window.hide();
    // No waiting here: the report has to come while the window is being hidden.
    EXPECT_EQ(reports.back(), PollingPresentationState::hiddenOrMiniaturized);
}

TEST(MainWindowPresentationObserverTest, FollowsTheHostIntoAnotherWindow) {
    std::vector<PollingPresentationState> reports;
    QWidget first;
    QWidget second;
    auto *host = new QWidget(&first);
    MainWindowPresentationObserver observer(host);
    QObject::connect(&observer, &MainWindowPresentationObserver::presentationReported,
                     [&](PollingPresentationState s) { reports.push_back(s); });
    first.show();
    second.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&second));
    ASSERT_EQ(observer.observedWindow(), first.windowHandle());

    host->setParent(&second);
    // The observer has to switch during the change of parent itself, as no events are processed in
    // between.
    EXPECT_EQ(observer.observedWindow(), second.windowHandle());
    // Events of the old window no longer reach it.
    reports.clear();
    // The move may have caused reports of its own, hence the clearing just before. If the observer
    // still listened to the first window, hiding it would add one.
    first.hide();
    EXPECT_TRUE(reports.empty());
}
