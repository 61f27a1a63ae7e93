// A start's place on the session bus: it runs alone without one, hands its request to a running instance or
// takes the place of one that is ending, and as it ends itself gives the name up before it refuses anything.
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusPendingCall>
#include <QDir>
#include <QTest>

#include "../Automation/FakeNameOwner.h"
#include "../Automation/OnCallDelivery.h"
#include "../Automation/PrivateSessionBus.h"
#include "../Shell/FakeExternalActionTarget.h"
#include "Application/AutomationLaunch.h"
#include "Automation/ExplorerDBus.h"
#include "LogCapture.h"

namespace quillmoor::appkit {
namespace {

using testing::FakeNameOwner;

bool ownsTheName(QDBusConnection &connection) {
    return connection.interface()->serviceOwner(QString::fromLatin1(ExplorerDBus::kServiceName)).value() ==
           connection.baseService();
}

// A start that finds no session bus still runs, but nothing can reach it from outside; that is logged.
TEST(AutomationLaunchTest, AStartWithoutASessionBusSaysSoUnderTheAutomationCategory) {
    testing::PrivateSessionBus privateBus;
    ASSERT_TRUE(privateBus.isRunning());
    const struct {
        const char *what;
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

// A start whose request the owner never took (it was ending) runs as the instance, with the name; one that a
// living owner refused, or that it never answered, ends with status 1, and the owner keeps the name.
TEST(AutomationLaunchTest, AStartTakesThePlaceOfAnOwnerThatEndsWithoutTakingItsRequest) {
    using Answer = FakeNameOwner::Answer;
    struct Case {
        const char *name;
        Answer answer;
        std::optional<int> exitStatus;
    };
    const Case cases[] = {
        {"taken", Answer::takes, 0},
        {"refused", Answer::refuses, 1},
        {"the owner left the bus", Answer::leavesTheBus, std::nullopt},
        {"the owner gave the name up", Answer::givesTheNameUp, std::nullopt},
        {"the owner was ending", Answer::givesTheNameUpAndRefuses, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        testing::PrivateSessionBus bus;
        ASSERT_TRUE(bus.isRunning());
        FakeNameOwner owner(bus, c.answer);
        ASSERT_TRUE(owner.owns());
        QDBusConnection connection = bus.connect();
        AutomationLaunch launch({QStringLiteral("quillmoor-explorer"), QStringLiteral("/tmp/t.qlmsnapshot")},
                                QDir::currentPath(), connection);
        EXPECT_EQ(launch.claimOrForward(), c.exitStatus);
        EXPECT_EQ(owner.calls(), 1);
        // The start that goes on owns the name.
        EXPECT_EQ(ownsTheName(connection), !c.exitStatus.has_value());
    }
}

// As the program begins to end, a call that had already reached it is refused, and only once the bus has freed
// the name: the start that made the call finds the name free and runs as the instance. Nothing of the call is
// done.
TEST(AutomationLaunchTest, AnEndingInstanceGivesTheNameUpBeforeItRefusesACallThatReachedIt) {
    testing::PrivateSessionBus bus;
    ASSERT_TRUE(bus.isRunning());
    QDBusConnection connection = bus.connect();
    AutomationLaunch launch({QStringLiteral("quillmoor-explorer")}, QDir::currentPath(), connection);
    ASSERT_EQ(launch.claimOrForward(), std::nullopt);
    testing::FakeExternalActionTarget target;
    launch.attach(target);
    target.calls.clear();
    // The program begins to end as the call is delivered.
    testing::OnCallDelivery ending(launch.service(), [&launch] { launch.withdraw(); });

    QDBusConnection client = bus.connect();
    QDBusMessage activate = QDBusMessage::createMethodCall(
        QString::fromLatin1(ExplorerDBus::kServiceName), QString::fromLatin1(ExplorerDBus::kObjectPath),
        QString::fromLatin1(ExplorerDBus::kApplicationInterface), QStringLiteral("Activate"));
    activate << QVariantMap();
    QDBusPendingCall pending = client.asyncCall(activate, 5000);
    ASSERT_TRUE(QTest::qWaitFor([&] { return pending.isFinished(); }, 6000));
    EXPECT_EQ(pending.reply().errorName(), QDBusError::errorString(QDBusError::UnknownObject));
    // Asked only now, after the refusal came: the name is free already.
    EXPECT_FALSE(client.interface()->isServiceRegistered(QString::fromLatin1(ExplorerDBus::kServiceName)).value());
    EXPECT_TRUE(target.calls.isEmpty()) << target.calls.join(u' ').toStdString();
    // Later calls are refused by Qt itself, the object being gone.
    pending = client.asyncCall(activate, 5000);
    ASSERT_TRUE(QTest::qWaitFor([&] { return pending.isFinished(); }, 6000));
    EXPECT_EQ(pending.reply().type(), QDBusMessage::ErrorMessage);
    EXPECT_TRUE(target.calls.isEmpty());
}

}  // namespace
}  // namespace quillmoor::appkit
