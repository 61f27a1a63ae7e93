/*
 * Checks the pointer and live-scroll holds by passing explicit millisecond times, so the 150 ms
 * settle period can be tested at its exact edge without waiting. The first test plays scripts
 * through play(), which gathers both signals into one list, so their relative order is checked as
 * well. The second reads settleDeadline() after the calls that set, move or clear it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Outline/TreeInteractionHold.h"

namespace quillmoor::appkit {
namespace {

// A script of inputs at given times; settle() runs before every input and at the end, as the timer would.
struct Step {
    qint64 at;
    enum Kind { enter, exit, scroll, press, release, deactivate, tick } kind;
};

struct Outcome {
    std::vector<std::string> reports;
    bool holds = false;
};

Outcome play(const std::vector<Step> &steps) {
    Outcome run;
    TreeInteractionHold hold;
    // Both signals append to the same list. It belongs to run, which is declared before hold and
    // so outlives the connections that write to it.
    QObject::connect(&hold, &TreeInteractionHold::pointerPresenceChanged,
                     [&](bool over) { run.reports.push_back(std::string("pointer:") + (over ? "in" : "out")); });
    QObject::connect(&hold, &TreeInteractionHold::liveScrollChanged,
                     [&](bool live) { run.reports.push_back(std::string("live:") + (live ? "on" : "off")); });
    for (const Step &step : steps) {
        // Settling first lets a period that is already due end before the new input counts.
        // Nothing settles after the loop, so a script that wants to see a period end closes with a
        // tick.
        hold.settle(step.at);
        switch (step.kind) {
        case Step::enter: hold.pointerEntered(); break;
        case Step::exit: hold.pointerExited(); break;
        case Step::scroll: hold.scrolled(step.at); break;
        case Step::press: hold.scrollBarPressed(); break;
        case Step::release: hold.scrollBarReleased(step.at); break;
        case Step::deactivate: hold.windowDeactivated(); break;
        case Step::tick: break;
        }
    }
    run.holds = hold.isPointerOverTree() || hold.isLiveScrolling();
    return run;
}

TEST(TreeInteractionHoldTest, ScriptsOfPointerScrollingAndActivation) {
    using S = Step;
    struct Case {
        const char *label;
        std::vector<Step> steps;
        std::vector<std::string> reports;
        bool holdsAtEnd;
    };
    // Eleven scrolls from 0 to 1000 ms, each inside the 150 ms of the one before. The last one
    // moves the deadline to 1150, so the tick at 1149 still finds the scroll live and the added
    // tick at 1150 ends it.
    std::vector<Step> wheelEvery100ms;
    for (qint64 t = 0; t <= 1000; t += 100) wheelEvery100ms.push_back({t, S::scroll});
    wheelEvery100ms.push_back({1149, S::tick});
    std::vector<Step> wheelThenSettled = wheelEvery100ms;
    wheelThenSettled.push_back({1150, S::tick});

    const std::vector<Case> cases = {
        {"pointer in and out", {{0, S::enter}, {10, S::enter}, {20, S::exit}}, {"pointer:in", "pointer:out"}, false},
        {"one wheel step settles after 150 ms", {{0, S::scroll}, {149, S::tick}}, {"live:on"}, true},
        {"one wheel step, settled", {{0, S::scroll}, {150, S::tick}}, {"live:on", "live:off"}, false},
        {"steady wheel keeps one live period", wheelEvery100ms, {"live:on"}, true},
        {"steady wheel, settled 150 ms after the last", wheelThenSettled, {"live:on", "live:off"}, false},
        {"scroll bar held for a long time stays live", {{0, S::press}, {5000, S::tick}}, {"live:on"}, true},
        {"wheel during a drag does not arm the settle", {{0, S::press}, {10, S::scroll}, {500, S::tick}}, {"live:on"}, true},
        {"released scroll bar settles", {{0, S::press}, {900, S::release}, {1049, S::tick}, {1050, S::tick}},
         {"live:on", "live:off"}, false},
        {"deactivation ends the pointer hold", {{0, S::enter}, {50, S::deactivate}}, {"pointer:in", "pointer:out"}, false},
        {"deactivation ends a drag at once", {{0, S::enter}, {10, S::press}, {20, S::deactivate}, {5000, S::tick}},
         {"pointer:in", "live:on", "pointer:out", "live:off"}, false},
        {"release without a press does nothing", {{0, S::release}, {500, S::tick}}, {}, false},
    };
    for (const Case &c : cases) {
        const Outcome run = play(c.steps);
        // The whole list is compared, so a repeated report fails too: the second enter at 10 ms
        // must add nothing.
        EXPECT_EQ(run.reports, c.reports) << c.label;
        EXPECT_EQ(run.holds, c.holdsAtEnd) << c.label;
    }
}

TEST(TreeInteractionHoldTest, DeadlineFollowsTheLastScroll) {
    TreeInteractionHold hold;
    EXPECT_FALSE(hold.settleDeadline());
    hold.scrolled(1000);
    EXPECT_EQ(hold.settleDeadline(), 1150);
    hold.scrolled(1100);
    EXPECT_EQ(hold.settleDeadline(), 1250);
    // A held scroll bar has no deadline at all. Only the release starts the 150 ms again, here
    // from 2000 to 2150.
    hold.scrollBarPressed();
    EXPECT_FALSE(hold.settleDeadline());
    hold.scrollBarReleased(2000);
    EXPECT_EQ(hold.settleDeadline(), 2150);
    hold.settle(2150);
    EXPECT_FALSE(hold.settleDeadline());
    EXPECT_FALSE(hold.isLiveScrolling());
}

}  // namespace
}  // namespace quillmoor::appkit
