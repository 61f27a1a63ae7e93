// A secondary click on the outline acts on exactly the row under the pointer: real children of the test fill
// the tree, the click goes through the window at a row's centre (first, middle and last rows, after a scroll,
// with and without the header), and Suspend from that menu stops that child and no other.
#include <QHeaderView>
#include <QMainWindow>
#include <QMenu>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <memory>
#include <unistd.h>

#include "../../core/Control/ChildProcess.h"
#include "ActionTestSupport.h"
#include "Outline/ProcessOutlineHost.h"

namespace quillmoor::appkit::testing {
namespace {

using core::testing::ChildProcess;

// Must be more rows than the 300 pixel high window can show; otherwise there is no scroll range
// and the test below stops at its check for one.
constexpr int kChildCount = 16;

// Starts the children, shows them as rows of a real outline in a real window, and keeps a test's
// click, the menu's action and the signal on one path. Unlike in the other action tests, the
// signal reaches a running process, so the result is read from the child's state.
class OutlineContextMenuTargetTest : public ActionFixture {
protected:
    void SetUp() override {
        for (int i = 0; i < kChildCount; ++i) children.push_back(std::make_unique<ChildProcess>(core::testing::sleepForever));
        ProcessActionServices services = recordedServices();
        // Drops the recording sender, so `sent` stays empty here and Suspend really stops a child.
        services.control.reset();  // the real sender
        services.policyEnvironment = nullptr;
        AppCoordinator &c = make(std::move(services));
        std::vector<core::ProcessSummary> rows;
        for (int i = 0; i < kChildCount; ++i) {
            // The identity is the child's real one, so the signal can find it. The uid is that of
            // the running test and not kOwnUID, because the real checks are in use. With parent 0
            // the children are not nested under one another.
            rows.push_back(core::ProcessSummary::make({.identity = children[i]->identity(),
                                                       .ppid = 0,
                                                       .uid = static_cast<uint32_t>(::geteuid()),
                                                       .status = core::ProcessStatus::sleeping,
                                                       .name = QStringLiteral("child-%1").arg(i)}));
        }
        deliver(rows);
        deliver(rows);
        host = new ProcessOutlineHost(c.processStore(), c, helper, &window);
        QObject::connect(host, &ProcessOutlineHost::userSelected, &c, &AppCoordinator::selectProcess);
        window.setCentralWidget(host->view());
        window.resize(600, 300);  // fewer rows than children: the tree scrolls
        window.show();
        window.activateWindow();
        // A click sent to a window that is not yet exposed might not reach the view, so set-up
        // ends here if that takes too long.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        settle();
    }

    void settle() {
        // Handling one event can queue another, so the events get three rounds before the
        // executor's posted work is run.
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
        executor->runPosted();
    }

    // Finds the child by its full identity, not by row number, so it holds whatever order the
    // outline sorts its rows in. Null when the index has no item or the item is none of the
    // children; the tests check for that before using it.
    const ChildProcess *childOf(const QModelIndex &index) const {
        const OutlineProcessItem *item = host->model()->itemFromIndex(index.siblingAtColumn(0));
        for (const auto &child : children) {
            if (item && child->identity() == item->identity) return child.get();
        }
        return nullptr;
    }

    // Right-clicks the centre of `row` through the window, as the pointer would, and chooses `title`
    // in the menu that opens (searched in its submenus too). False when no menu opened.
    bool chooseFromMenuAt(const QModelIndex &row, const QString &title) {
        ProcessOutlineView *view = host->view();
        // visualRect() is relative to the viewport, while the click goes to the window. The
        // mapping adds what lies between them, such as the header, so the same row has another
        // position once the header is hidden.
        const QPoint centre = view->viewport()->mapTo(&window, view->visualRect(row).center());
        bool menuShown = false;
        // Set before the click, because a menu with an event loop of its own would hold
        // mouseClick() until it closes; the timer fires inside that loop. The captured locals stay
        // alive, since settle() below handles events before the function returns.
        QTimer::singleShot(0, &window, [&] {
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            if (!menu) return;
            menuShown = true;
            const std::function<QAction *(QMenu *)> find = [&](QMenu *m) -> QAction * {
                for (QAction *action : m->actions()) {
                    if (action->text() == title) return action;
                    if (action->menu()) {
                        if (QAction *found = find(action->menu())) return found;
                    }
                }
                return nullptr;
            };
            // The action is looked up while the menu is open and triggered after it has closed, so
            // the confirmation does not come up under a popup.
            QAction *chosen = find(menu);
            menu->close();
            if (chosen) chosen->trigger();
        });
        QTest::mouseClick(window.windowHandle(), Qt::RightButton, {}, centre);
        settle();
        // True says only that a menu opened. If it had no entry with this title nothing was
        // triggered, which the caller notices by the missing confirmation.
        return menuShown;
    }

    QMainWindow window;
    ProcessOutlineHost *host = nullptr;
    std::vector<std::unique_ptr<ChildProcess>> children;
};

TEST_F(OutlineContextMenuTargetTest, SuspendFromTheMenuStopsExactlyTheRowUnderThePointer) {
    ProcessOutlineView *view = host->view();
    // Takes a height within the viewport, where 0 is the top edge of the rows and not of the
    // header. The result depends on the scroll position at the time of the call.
    const auto rowAtViewportY = [&](int y) { return view->indexAt(QPoint(view->viewport()->width() / 2, y)); };
    const auto firstShown = [&] { return rowAtViewportY(1); };
    const auto middleShown = [&] { return rowAtViewportY(view->viewport()->height() / 2); };
    // The last row whose centre is inside the viewport.
    const auto lastShown = [&] {
        QModelIndex last;
        for (const QModelIndex &row : host->visibleRows()) {
            // Each match overwrites the one before, so the last one stays. A row cut off at the
            // bottom with its centre outside is passed over, since the click would miss it.
            if (view->viewport()->rect().contains(view->visualRect(row).center())) last = row;
        }
        return last;
    };
    const auto scrollToEnd = [&] { view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum()); };
    const auto scrollPartWay = [&] { view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum() / 2); };
    const auto setHeader = [&](bool shown) { view->setHeaderHidden(!shown); };
    // Each case sets the header, then scrolls, then picks its row. `target` is a function so that
    // it is asked only after the scrolling is done.
    const struct {
        const char *name;
        bool header;
        std::function<void()> prepare;
        std::function<QModelIndex()> target;
    } cases[] = {
        {"first", true, [] {}, firstShown},
        {"middle", true, [] {}, middleShown},
        {"last shown", true, [] {}, lastShown},
        {"part way down", true, scrollPartWay, middleShown},
        {"at the end", true, scrollToEnd, lastShown},
        {"top after a scroll", true, scrollToEnd, firstShown},
        {"no header, first", false, [] {}, firstShown},
        {"no header, middle", false, [] {}, middleShown},
        {"no header, after a scroll", false, scrollPartWay, lastShown},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.name);
        // The cases share one view, so each starts from the top whatever the one before left.
        view->verticalScrollBar()->setValue(0);
        setHeader(k.header);
        k.prepare();
        settle();
        // Without a scroll range the cases "at the end" and "part way down" would test the same
        // rows as the unscrolled ones and still pass.
        ASSERT_GT(view->verticalScrollBar()->maximum(), 0);
        const QModelIndex row = k.target();
        const ChildProcess *target = childOf(row);
        ASSERT_NE(target, nullptr);
        alerts->shown.clear();
        // With no scripted answer the confirmation is accepted, so choosing Suspend goes through
        // to the signal.
        ASSERT_TRUE(chooseFromMenuAt(row, l10n("processMenu.suspend")));
        // The right click must also move the selection to the row it hit.
        EXPECT_EQ(host->outlineSelectedIdentity(), target->identity());
        ASSERT_EQ(alerts->shown.size(), 1u);  // the confirmation names the clicked child
        EXPECT_TRUE(alerts->shown[0].informativeText.contains(QString::number(target->pid())))
            << alerts->shown[0].informativeText.toStdString();
        // A stop signal takes effect a little later than it is sent, so the state is waited for.
        // 'T' is what Linux reports for a stopped process.
        EXPECT_EQ(target->waitForState('T'), 'T');
        // The other 15 children must still be running: a signal to the row above or below would
        // show up here.
        for (const auto &child : children) {
            if (child.get() != target) {
                EXPECT_NE(child->state(), 'T') << "pid " << child->pid();
            }
        }
        ::kill(target->pid(), SIGCONT);
        // Waits until the child runs again. If it were still stopped, the next case would find it
        // among the children that must not be in state 'T'.
        ASSERT_NE(target->waitForState('S'), 'T');
    }
}

// The menu key opens the menu for the current row, wherever the focus widget puts the event's position.
TEST_F(OutlineContextMenuTargetTest, TheMenuKeyActsOnTheCurrentRow) {
    ProcessOutlineView *view = host->view();
    // The fourth row, well away from the event's position near the top left corner, so that acting
    // on the position would give another process.
    const QModelIndex row = host->visibleRows().at(3);
    view->setCurrentIndex(row);
    const ChildProcess *target = childOf(row);
    ASSERT_NE(target, nullptr);
    // Set before the event is sent, so that the menu is found and closed even if it holds
    // sendEvent() in its own loop.
    QTimer::singleShot(0, &window, [&] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        menu->close();
    });
    // A keyboard event still carries a position, here (1, 1), which has nothing to do with the
    // current row and must be ignored.
    QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(1, 1), view->mapToGlobal(QPoint(1, 1)));
    QApplication::sendEvent(view, &event);
    settle();
    // If the menu had followed the position, the selection would have moved away from the fourth
    // row.
    EXPECT_EQ(host->outlineSelectedIdentity(), target->identity());
}

}  // namespace
}  // namespace quillmoor::appkit::testing
