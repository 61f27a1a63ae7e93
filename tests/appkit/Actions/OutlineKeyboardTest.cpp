// The outline's keys with a real child process of the test in the tree: Backspace in the tree quits it after
// the confirmation, the same key in the search field only edits the text, Escape leaves the subtree focus
// only from the tree.
#include <QLineEdit>
#include <QMainWindow>
#include <QTest>
#include <QVBoxLayout>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

#include "../../core/Control/ChildProcess.h"
#include "ActionTestSupport.h"
#include "Outline/ProcessOutlineKeyRouting.h"
#include "Menu/AppMenuInstaller.h"
#include "Outline/ProcessOutlineHost.h"

namespace quillmoor::appkit::testing {
namespace {

using core::testing::ChildProcess;
using Route = ProcessOutlineKeyRouting::Action;

// Each test starts a real child, shows its row through open(), sends keys and calls settle()
// before it checks anything. The signal sender is real too, so the outcome is read from the
// process itself and not from a recorded call.
class OutlineKeyboardTest : public ActionFixture {
protected:
    // The real sender and policy; nothing else of the system is touched.
    ProcessActionServices realSignals() {
        ProcessActionServices s = recordedServices();
        s.control.reset();
        s.policyEnvironment = nullptr;
        return s;
    }

    // The identity carries the child's pid and start time, which the signal path holds against the
    // running process. Parent pid 0 gives the row no parent in the tree, and the test's own
    // effective uid makes it a process of the same user.
    core::ProcessSummary childRow(const core::ProcessIdentity &identity) {
        return core::ProcessSummary::make({.identity = identity,
                                           .ppid = 0,
                                           .uid = static_cast<uint32_t>(::geteuid()),
                                           .status = core::ProcessStatus::sleeping,
                                           .name = QStringLiteral("child")});
    }

    // The window: a search field above the tree, the menus installed; the child's row selected.
    void open(const core::ProcessIdentity &childIdentity) {
        AppCoordinator &c = make(realSignals());
        const std::vector<core::ProcessSummary> rows = {
            ownRow(1, 0, "init"), childRow(childIdentity)};
        deliver(rows);
        deliver(rows);
        auto *central = new QWidget(&window);
        auto *layout = new QVBoxLayout(central);
        search = new QLineEdit(central);
        layout->addWidget(search);
        host = new ProcessOutlineHost(c.processStore(), c, helper, central);
        QObject::connect(host, &ProcessOutlineHost::userSelected, &c, &AppCoordinator::selectProcess);
        layout->addWidget(host->view());
        window.setCentralWidget(central);
        installAppMenus(window, c);
        window.resize(700, 400);
        window.show();
        window.activateWindow();
        // Qt gives a widget the keyboard only in an active window, so the setFocus() calls here
        // and in the tests depend on this wait.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        c.selectProcess(childIdentity);
        settle();
        host->view()->setFocus();
        ASSERT_EQ(host->outlineSelectedIdentity(), childIdentity);
    }

    // Handling one round of events can post more, hence three rounds. The executor's queue is run
    // after them, so that work posted there by the key handlers is done before a test looks at the
    // outcome.
    void settle() {
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
        executor->runPosted();
    }

    QMainWindow window;
    // Borrowed pointers, null until open() has run: the field is a child of the central widget and
    // is deleted with it.
    QLineEdit *search = nullptr;
    ProcessOutlineHost *host = nullptr;
};

TEST_F(OutlineKeyboardTest, BackspaceInTheTreeQuitsTheSelectedChildAfterConsent) {
    ChildProcess child(core::testing::sleepForever);
    open(child.identity());
    QTest::keyClick(host->view(), Qt::Key_Backspace);
    settle();
    ASSERT_EQ(alerts->shown.size(), 1u);  // the confirmation, nothing after a success
    EXPECT_EQ(alerts->shown[0].messageText, l10n("processControl.confirm.quit.title"));
    const int status = child.reap();
    // WTERMSIG means something only for a process that a signal ended, so this has to hold before
    // the next line reads it.
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
}

TEST_F(OutlineKeyboardTest, BackspaceAndDeleteInTheSearchFieldOnlyEditTheText) {
    ChildProcess child(core::testing::sleepForever);
    open(child.identity());
    search->setText(QStringLiteral("bash"));
    search->setFocus();
    // The cursor goes behind the text with nothing selected, so Backspace takes one character and
    // "bash" becomes "bas". From the start of the field Delete then takes the b, which leaves
    // "as".
    search->end(false);
    QTest::keyClick(search, Qt::Key_Backspace);
    search->home(false);
    QTest::keyClick(search, Qt::Key_Delete);
    settle();
    EXPECT_EQ(search->text(), QStringLiteral("as"));
    EXPECT_TRUE(alerts->shown.empty());
    // S is the kernel's letter for a sleeping process; a child that had been killed and not yet
    // reaped would show Z.
    EXPECT_EQ(child.waitForState('S'), 'S');
}

TEST_F(OutlineKeyboardTest, EscapeLeavesTheSubtreeFocusOnlyFromTheTree) {
    ChildProcess child(core::testing::sleepForever);
    open(child.identity());
    core::ProcessStore &store = coordinator->processStore();
    store.enterSubtreeFocus(child.identity());
    settle();
    // The search field has its turn first, while the subtree focus is still set, so that the later
    // Escape in the tree is what clears it.
    search->setFocus();
    QTest::keyClick(search, Qt::Key_Escape);
    settle();
    EXPECT_EQ(store.focusedIdentity(), child.identity());
    host->view()->setFocus();
    QTest::keyClick(host->view(), Qt::Key_Escape);
    settle();
    EXPECT_FALSE(store.focusedIdentity().has_value());
}

// The confirmed row's process ended and another one, started later, holds its pid: the tree still shows the
// old row (no poll since), and the signal path refuses the new process.
TEST_F(OutlineKeyboardTest, APidNowHeldByAnotherProcessIsNotSignalled) {
    ChildProcess child(core::testing::sleepForever);
    core::ProcessIdentity ended = child.identity();
    // Only the start time moves back, in both of its forms, so the row keeps the child's pid but
    // names a process one minute older. At 100 clock ticks a second that is 60,000 ms and 6,000
    // ticks. The living child plays the newer holder of the pid.
    ended.startTimeUnixMs -= 60'000;
    ended.startTimeTicks -= 60 * static_cast<uint64_t>(::sysconf(_SC_CLK_TCK));  // the same minute, as the kernel counts it
    open(ended);
    QTest::keyClick(host->view(), Qt::Key_Delete);
    settle();
    // The first alert is the confirmation, asked on the strength of the old row; the second
    // reports the refusal that follows the consent.
    ASSERT_EQ(alerts->shown.size(), 2u);
    EXPECT_EQ(alerts->shown[1].informativeText, l10n("processControl.error.notFound"));
    EXPECT_EQ(child.waitForState('S'), 'S');
}

// The routing is a static function of key and modifiers, so no key events are sent. An empty
// result means no action for the key, while consume is an action of its own: Right with Alt and
// Shift gives consume, Up with Shift gives nothing.
TEST_F(OutlineKeyboardTest, KeyRoutingTable) {
    const Qt::KeyboardModifiers none = Qt::NoModifier;
    const struct {
        int key;
        Qt::KeyboardModifiers modifiers;
        std::optional<Route> expected;
    } cases[] = {
        {Qt::Key_Up, none, Route::moveUp},
        {Qt::Key_Down, Qt::KeypadModifier, Route::moveDown},  // the keypad flag is ignored
        {Qt::Key_Up, Qt::ShiftModifier, std::nullopt},
        {Qt::Key_Down, Qt::ControlModifier, std::nullopt},
        {Qt::Key_Space, none, Route::toggleExpansion},
        {Qt::Key_Space, Qt::ShiftModifier, std::nullopt},
        {Qt::Key_Right, none, Route::expand},
        {Qt::Key_Right, Qt::AltModifier, Route::expandSubtree},
        {Qt::Key_Right, Qt::AltModifier | Qt::KeypadModifier, Route::expandSubtree},
        {Qt::Key_Right, Qt::AltModifier | Qt::ShiftModifier, Route::consume},
        {Qt::Key_Right, Qt::ControlModifier, Route::consume},
        {Qt::Key_Left, none, Route::collapse},
        {Qt::Key_Left, Qt::AltModifier, Route::collapseSubtree},
        {Qt::Key_Left, Qt::MetaModifier, Route::consume},
        {Qt::Key_Escape, none, Route::clearSubtreeFocus},
        {Qt::Key_Escape, Qt::ShiftModifier, std::nullopt},
        {Qt::Key_Backspace, none, Route::quitSelected},
        {Qt::Key_Delete, none, Route::quitSelected},
        {Qt::Key_Backspace, Qt::ControlModifier, std::nullopt},
        {Qt::Key_Delete, Qt::AltModifier, std::nullopt},
        {Qt::Key_A, none, std::nullopt},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(ProcessOutlineKeyRouting::action(c.key, c.modifiers), c.expected)
            << c.key << " " << c.modifiers.toInt();
    }
}

}  // namespace
}  // namespace quillmoor::appkit::testing
