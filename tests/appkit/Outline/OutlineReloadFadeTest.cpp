// The structural reload's cross-fade: which reloads animate, that the old rows fade out over the new ones,
// and that the selection is revealed after a subtree-focus pop only once the animation is over.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTest>
#include <QWidget>

#include "../support/OutlineTestSession.h"
#include "Environment/AccessibilitySettings.h"
#include "Outline/OutlineReloadFade.h"
#include "Outline/ProcessOutlineHost.h"

using namespace quillmoor;
using namespace quillmoor::appkit;
using namespace quillmoor::appkit::testing;
using core::ProcessIdentity;
using core::TreeReloadAnimation;

namespace {

// Upper limit for each wait. The waits return as soon as their condition holds, so the full five
// seconds pass only in a failing run.
constexpr int kBoundedWaitMs = 5000;

// Drives a real store, session and host in a shown window, and reads the fade back through the
// host's view. The window is declared after the store, session and helper, so it is destroyed
// before the objects the host in it refers to.
class OutlineReloadFadeTest : public ::testing::Test {
protected:
    void SetUp() override {
        store.setFreezeOnSelection(false);
        window.resize(600, 300);
        host = new ProcessOutlineHost(store, session, helper, &window);
        // Passes a selection made in the view on to the session, which the tests also set
        // directly.
        QObject::connect(host, &ProcessOutlineHost::userSelected, &session, &OutlineTestSession::selectProcess);
        host->view()->setGeometry(0, 0, 600, 300);
        window.show();
        core::ProcessSnapshot snapshot;
        snapshot.version = 1;
        // Enough rows under one parent that the last of them starts out of sight.
        snapshot.processes.push_back(row(1, 0, "init"));
        // Sixty workers plus their parent make 61 rows, which would fit in the 300-pixel view only
        // if each were under 5 pixels high.
        for (int32_t pid = 100; pid < 160; ++pid) snapshot.processes.push_back(row(pid, 1, "worker"));
        store.applySnapshot(snapshot);
        store.markLiveTreeDisplayReady();
        // The parent must be open for the workers to be rows at all. Its start time is 1 because
        // row() reuses the pid as the start time.
        store.setExpandedIdentities({{1, 1}});
        settle(*host);
    }
    // The setting is shared by the whole process, and a test can end with it on, by its last round
    // or a failed assertion, so it is put back for the next test.
    void TearDown() override { design::AccessibilitySettings::shared().setReduceMotion(false); }

    static core::ProcessSummary row(int32_t pid, int32_t ppid, const char *name) {
        return core::ProcessSummary::make({.identity = {pid, static_cast<uint64_t>(pid)},
                                           .ppid = ppid,
                                           .uid = 1000,
                                           .status = core::ProcessStatus::sleeping,
                                           .name = QString::fromLatin1(name)});
    }
    OutlineReloadFade &fade() { return OutlineReloadFade::of(*host->view()); }

    core::ProcessStore store;
    OutlineTestSession session{store};
    FakeHelper helper;
    QWidget window;
    ProcessOutlineHost *host = nullptr;
};

TEST_F(OutlineReloadFadeTest, SortingAndUnfreezingCrossFadeUnlessMotionIsReduced) {
    struct Case {
        TreeReloadAnimation style;
        bool reduceMotion;
        bool fades;
        int revealDelayMs;
    };
    const Case cases[] = {
        {TreeReloadAnimation::userSort, false, true, 290},  {TreeReloadAnimation::unfreeze, false, true, 290},
        {TreeReloadAnimation::none, false, false, 0},       {TreeReloadAnimation::userSort, true, false, 0},
        {TreeReloadAnimation::unfreeze, true, false, 0},
    };
    for (const Case &c : cases) {
        // Gives each case its own number: the half, rounded down, is the style, and an odd number
        // means reduced motion.
        SCOPED_TRACE(static_cast<int>(c.style) * 2 + c.reduceMotion);
        design::AccessibilitySettings::shared().setReduceMotion(c.reduceMotion);
        const double duration = OutlineReloadFade::duration(c.style, c.reduceMotion);
        EXPECT_EQ(duration, c.fades ? 0.24 : 0.0);
        // A fade of 0.24 s gives 290 ms, 50 ms more than the fade itself, while a duration of zero
        // gives no delay at all.
        EXPECT_EQ(OutlineReloadFade::revealDelayMs(duration), c.revealDelayMs);

        // The reload is not handed the reduced-motion flag, so the shared setting has to be in
        // place before this call.
        host->performReload(c.style, true, ProcessOutlineHost::ReloadBody::structural);
        EXPECT_EQ(fade().isRunning(), c.fades);
        // Read before the test runs the event loop again, so a started fade still has its cover
        // fully opaque.
        EXPECT_EQ(fade().coverOpacity(), c.fades ? 1.0 : 0.0);
        if (c.fades) {
            // The old rows give way to the new ones, and the cover goes with the animation.
            ASSERT_TRUE(QTest::qWaitFor([&] { return fade().coverOpacity() < 1.0; }, kBoundedWaitMs));
            ASSERT_TRUE(QTest::qWaitFor([&] { return !fade().isRunning(); }, kBoundedWaitMs));
            EXPECT_EQ(fade().coverOpacity(), 0.0);
        }
    }
}

TEST_F(OutlineReloadFadeTest, AnUnanimatedReloadEndsARunningFade) {
    host->performReload(TreeReloadAnimation::userSort, true, ProcessOutlineHost::ReloadBody::structural);
    ASSERT_TRUE(fade().isRunning());
    // The test handles no events between the two reloads, so the first fade is cut short here and
    // does not simply run out.
    host->performReload(TreeReloadAnimation::none, true, ProcessOutlineHost::ReloadBody::structural);
    EXPECT_FALSE(fade().isRunning());
    EXPECT_EQ(fade().coverOpacity(), 0.0);
}

TEST_F(OutlineReloadFadeTest, TheSelectionIsRevealedAfterTheAnimationOfAFocusPop) {
    for (const bool reduceMotion : {false, true}) {
        SCOPED_TRACE(reduceMotion);
        design::AccessibilitySettings::shared().setReduceMotion(reduceMotion);
        store.enterSubtreeFocus({1, 1});
        settle(*host);
        // The last worker, out of sight once the whole tree is back.
        session.selectProcess(ProcessIdentity{159, 159});
        settle(*host);
        // Selecting the worker may have scrolled to it. Back at the top it is out of sight, so
        // finding it visible at the end shows that it was revealed.
        host->view()->scrollToTop();

        QElapsedTimer clock;
        // Started before the focus is left, so the measured time covers the whole delay and a slow
        // machine can only lengthen it.
        clock.start();
        store.clearSubtreeFocus();  // leaving the focus entirely animates like a sort
        settle(*host);
        // With motion the request must still be waiting here. With reduced motion it may already
        // have been met while settling, so both states pass.
        ASSERT_TRUE(store.peekPendingFocusPopScrollIntoView() || reduceMotion);
        EXPECT_EQ(fade().isRunning(), !reduceMotion);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !store.peekPendingFocusPopScrollIntoView(); }, kBoundedWaitMs));
        if (!reduceMotion) {
            EXPECT_GE(clock.elapsed(), 290);
            EXPECT_FALSE(fade().isRunning());
        }
        const QModelIndex selected = host->view()->currentIndex();
        ASSERT_TRUE(selected.isValid());
        // The whole cell has to lie inside the viewport; a row cut off at the edge fails.
        EXPECT_TRUE(host->view()->viewport()->rect().contains(host->view()->visualRect(selected)));
    }
}

}  // namespace
