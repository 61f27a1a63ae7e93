/*
 * Makes a start claim its place once with no session bus and once on a private one, and counts the
 * lines logged under the automation category. In both cases claimOrForward() must return no exit
 * status, so the start goes on.
 */
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDir>

#include "../Automation/PrivateSessionBus.h"
#include "Application/AutomationLaunch.h"
#include "LogCapture.h"

namespace quillmoor::appkit {
namespace {

// A start that finds no session bus still runs, but nothing can reach it from outside; that is logged.
TEST(AutomationLaunchLogTest, AStartWithoutASessionBusSaysSoUnderTheAutomationCategory) {
    testing::PrivateSessionBus privateBus;
    ASSERT_TRUE(privateBus.isRunning());
    const struct {
        const char *what;
        // A QDBusConnection made from a name under which nothing was opened is not connected, and
        // so plays the missing bus.
        QDBusConnection bus;
        std::size_t lines;
    } cases[] = {
        {"no bus", QDBusConnection(QStringLiteral("qlm-no-bus")), 1},
        {"a bus of its own", privateBus.connect(), 0},
    };
    for (const auto &c : cases) {
        quillmoor::testing::LogCapture capture;
        AutomationLaunch launch({QStringLiteral("quillmoor-explorer")}, QDir::currentPath(), c.bus);
        EXPECT_EQ(launch.claimOrForward(), std::nullopt) << c.what;
        const auto lines = capture.lines("quillmoor.automation");
        ASSERT_EQ(lines.size(), c.lines) << c.what;
        if (c.lines == 1) {
            EXPECT_EQ(lines[0].type, QtWarningMsg);
            EXPECT_TRUE(lines[0].message.startsWith(QStringLiteral("No session bus"))) << lines[0].message.toStdString();
        }
    }
}

}  // namespace
}  // namespace quillmoor::appkit
