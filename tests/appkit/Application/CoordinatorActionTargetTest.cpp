// Bringing the main window back for an outside request (Activate, a document, an intent): shown when it was
// closed, out of the minimised state, and otherwise in the state the user left it in.
#include <QTest>
#include <QWidget>

#include "../Coordinator/CoordinatorTestSupport.h"
#include "Application/CoordinatorActionTarget.h"

namespace quillmoor::appkit::testing {
namespace {

class CoordinatorActionTargetTest : public CoordinatorFixture {};

TEST_F(CoordinatorActionTargetTest, BringsTheMainWindowBackAsTheUserLeftIt) {
    const struct {
        const char *what;
        std::function<void(QWidget &)> leave;
        Qt::WindowStates expected;
    } cases[] = {
        {"closed", [](QWidget &w) { w.close(); }, Qt::WindowNoState},
        {"minimised", [](QWidget &w) { w.showMinimized(); }, Qt::WindowNoState},
        {"minimised from maximised",
         [](QWidget &w) {
             w.showMaximized();
             w.showMinimized();
         },
         Qt::WindowMaximized},
        {"maximised", [](QWidget &w) { w.showMaximized(); }, Qt::WindowMaximized},
    };
    AppCoordinator &coordinator = make();
    for (const auto &k : cases) {
        QWidget window;
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window)) << k.what;
        k.leave(window);
        CoordinatorActionTarget target(coordinator, &window);
        target.activateApplication();
        target.orderFrontMainWindow();
        EXPECT_TRUE(window.isVisible()) << k.what;
        EXPECT_EQ(window.windowState() & ~Qt::WindowActive, k.expected) << k.what;
    }
}

}  // namespace
}  // namespace quillmoor::appkit::testing
