// The application's D-Bus presence on a private bus: single-instance claiming and forwarding, the
// freedesktop Application methods and the intents with their error names.
#include <gtest/gtest.h>

#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusReply>
#include <QDBusVariant>
#include <QProcessEnvironment>
#include <QTest>
#include <QWidget>

#include "../Shell/FakeExternalActionTarget.h"
#include "Automation/ExplorerDBus.h"
#include "Automation/ExplorerDBusService.h"
#include "Automation/SingleInstance.h"
#include "FakeNameOwner.h"
#include "OnCallDelivery.h"
#include "Platform/ActivationToken.h"
#include "PrivateSessionBus.h"

namespace quillmoor::appkit {
namespace {

using testing::FakeExternalActionTarget;
using testing::FakeNameOwner;
using testing::idOf;
using testing::row;

// The service answers on this thread, so a call must keep the event loop turning while it waits.
QDBusMessage callAndWait(QDBusConnection &connection, const char *interface, const char *method,
                         const QVariantList &arguments) {
    // Both interfaces are served from one object path, so only the interface and method names
    // differ between calls.
    QDBusMessage message = QDBusMessage::createMethodCall(QString::fromLatin1(ExplorerDBus::kServiceName),
                                                          QString::fromLatin1(ExplorerDBus::kObjectPath),
                                                          QString::fromLatin1(interface), QString::fromLatin1(method));
    message.setArguments(arguments);
    // The bus call gives up after 5 seconds and the wait below after 6. A service that never
    // answers is therefore normally seen as a finished call holding a timeout error, which says
    // more than a wait that ran out.
    QDBusPendingCall pending = connection.asyncCall(message, 5000);
    if (!QTest::qWaitFor([&] { return pending.isFinished(); }, 6000)) {
        // An empty message is of the invalid type, neither a reply nor an error, so a type check
        // in the calling test fails instead of reading arguments that never came.
        return {};
    }
    return pending.reply();
}

// An error answer comes back as an ordinary message, so callers check its type or errorName before
// they use the arguments.
QDBusMessage intent(QDBusConnection &connection, const char *method, const QVariantList &arguments = {}) {
    return callAndWait(connection, ExplorerDBus::kIntentsInterface, method, arguments);
}

// Plays both ends of the conversation in one process: primary carries the exported service and
// owns the name, while client stands for another program. The calls are real bus messages, yet the
// tests can look straight into the target that the service ends up calling.
class ExplorerDBusTest : public ::testing::Test {
protected:
    // The order matters: the target and router are in place before the object is exported, and the
    // object is exported before the name is claimed. Whoever finds the name on the bus then also
    // finds an object that can answer.
    void SetUp() override {
        // A skip in SetUp also keeps the test body from running, so no test has to check for the
        // bus itself.
        if (!bus.isRunning()) {
            GTEST_SKIP() << "dbus-daemon is not available";
        }
        primary = bus.connect();
        client = bus.connect();
        ASSERT_TRUE(primary.isConnected());
        router.attach(&target);
        bridge.setTarget(&target);
        bridge.setRouter(&router);
        ASSERT_TRUE(service.exportOn(primary));
        // This object is gone when SetUp returns, yet the tests go on to expect that a second
        // claim is secondary. The name belongs to the connection, which the fixture keeps, and
        // must not be released along with the claiming object.
        SingleInstance first(primary);
        ASSERT_EQ(first.claim(), SingleInstance::Role::primary);
    }

    // Members are destroyed in reverse order: the service goes before the bridge it was built on,
    // then the router and the target, then the connections, and the bus last. Keep that order when
    // adding a member.
    testing::PrivateSessionBus bus;
    // QDBusConnection has no default constructor, so both start as unconnected placeholders until
    // SetUp assigns the real connections.
    QDBusConnection primary{QString()};
    QDBusConnection client{QString()};
    // The tests address these rows by identifiers made of the pid and a second number that tells
    // apart processes sharing a pid. Here that number is the pid times 1000, so 200 becomes
    // 200-200000, and 200-1 means a different process with the same pid.
    FakeExternalActionTarget target{{row(1, "systemd", "/usr/lib/systemd/systemd", 0, 0), row(100, "bash", "/usr/bin/bash"),
                                     row(200, "qlm-child", "/usr/bin/sleep")}};
    ExternalActionRouter router;
    IntentBridge bridge;
    ExplorerDBusService service{bridge};
};

TEST_F(ExplorerDBusTest, ASecondStartForwardsItsDocumentsAndAction) {
    SingleInstance second(client);
    EXPECT_EQ(second.claim(), SingleInstance::Role::secondary);

    // Of the three arguments, the relative path is resolved against /home/demo, the https address
    // is dropped, and the last becomes the action. That leaves one document.
    const LaunchRequest launch = LaunchRequest::parse(
        {QStringLiteral("tree.qlmsnapshot"), QStringLiteral("https://example.org/x.qlmsnapshot"),
         QStringLiteral("--action=find-process")},
        QStringLiteral("/home/demo"));
    ASSERT_EQ(launch.documents.size(), 1);
    EXPECT_EQ(second.forward(launch), SingleInstance::Handover::taken) << qPrintable(second.lastError());
    // The documents and the action travel as two calls, documents first. The first activate and
    // the open come from Open; the second activate, front and the search focus come from
    // ActivateAction.
    EXPECT_EQ(target.calls, (QStringList{"activate", "open:/home/demo/tree.qlmsnapshot", "activate", "front",
                                         "searchFocusKeepingText"}));

    target.calls.clear();
    // A request with neither documents nor an action is still sent, as a plain activation that
    // brings the window forward.
    EXPECT_EQ(second.forward({}), SingleInstance::Handover::taken);
    EXPECT_EQ(target.calls, (QStringList{"activate", "front"}));

    // A name the desktop entry does not declare is refused, not guessed at.
    EXPECT_EQ(second.forward({.documents = {}, .action = QStringLiteral("rm-rf")}), SingleInstance::Handover::refused);
}

TEST_F(ExplorerDBusTest, ASecondStartHandsOverItsActivationTokenWithEachRequest) {
    SingleInstance second(client);
    ASSERT_EQ(second.claim(), SingleInstance::Role::secondary);
    // The environment is filled by hand so that the result does not depend on what the test run
    // itself was started with.
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("XDG_ACTIVATION_TOKEN"), QStringLiteral("wl-token-7"));
    environment.insert(QStringLiteral("DESKTOP_STARTUP_ID"), QStringLiteral("launcher-42_TIME1234"));
    const ActivationToken::Token expected{QStringLiteral("wl-token-7"), QStringLiteral("launcher-42_TIME1234")};
    // Activating a widget uses up the pending token, so this one serves to empty that state
    // between requests.
    QWidget raised;
    const LaunchRequest requests[] = {
        {},                                                       // Activate
        {.documents = {QUrl::fromLocalFile(QStringLiteral("/tmp/t.qlmsnapshot"))}, .action = {}},  // Open
        {.documents = {}, .action = QStringLiteral("find-process")},  // ActivateAction
    };
    // Each request is copied because its platform data is filled in here. The three requests take
    // the three different Application methods, and each of them has to carry the token.
    for (LaunchRequest request : requests) {
        ActivationToken::activate(&raised);  // nothing kept from before
        request.platformData = ActivationToken::platformData(environment);
        EXPECT_EQ(second.forward(request), SingleInstance::Handover::taken) << qPrintable(second.lastError());
        // The pending token is state of the whole process, and the service runs in this process,
        // so the test can read what the service stored on receiving the call.
        EXPECT_EQ(ActivationToken::pending(), expected) << qPrintable(request.action);
    }
    // The last request leaves its token pending; using it up here keeps it from reaching a later
    // test in the same process.
    ActivationToken::activate(&raised);
}

// A call that reached the program just as it began to end is refused as if the object were gone, whatever
// it asks, and nothing of it is done: the caller was not served and must not believe it was.
TEST_F(ExplorerDBusTest, ACallDeliveredOnceTheServiceWasWithdrawnIsRefusedAndNotServed) {
    struct Case {
        const char *interface;
        const char *method;
        QVariantList arguments;
    };
    const Case cases[] = {
        {ExplorerDBus::kApplicationInterface, "Activate", {QVariantMap()}},
        {ExplorerDBus::kApplicationInterface, "Open",
         {QStringList{QStringLiteral("file:///tmp/t.qlmsnapshot")}, QVariantMap()}},
        {ExplorerDBus::kApplicationInterface, "ActivateAction",
         {QStringLiteral("find-process"), QVariant::fromValue(QVariantList{}), QVariantMap()}},
        {ExplorerDBus::kIntentsInterface, "Find", {QStringLiteral("bash")}},
        {ExplorerDBus::kIntentsInterface, "Entities", {QStringList{}}},
        {ExplorerDBus::kIntentsInterface, "Freeze", {QString()}},
    };
    // The fixture's service has to leave the object path before another can be exported there on
    // the same connection. The name stays with primary, so calls still arrive.
    service.unexport();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.method);
        // Withdrawing is final, so each case needs a service of its own. The one from the round
        // before must have freed the path by now, or the export below fails.
        ExplorerDBusService ending(bridge);
        ASSERT_TRUE(ending.exportOn(primary));
        // Withdrawn as the call is delivered: it had reached the program before.
        testing::OnCallDelivery withdrawing(ending, [&ending] { ending.withdraw(); });
        target.calls.clear();
        const QDBusMessage reply = callAndWait(client, c.interface, c.method, c.arguments);
        EXPECT_EQ(reply.type(), QDBusMessage::ErrorMessage);
        // For an error type, errorString gives the D-Bus error name and not a readable message,
        // which is why it is compared with errorName.
        EXPECT_EQ(reply.errorName(), QDBusError::errorString(QDBusError::UnknownObject)) << reply.errorMessage().toStdString();
        EXPECT_TRUE(target.calls.isEmpty()) << target.calls.join(u' ').toStdString();
        // And it cannot be put back on the bus.
        EXPECT_FALSE(ending.exportOn(primary));
    }
}

// One unusable address does not spoil the call: the https entry is passed over without an error
// and the local file beside it is still opened, as a path and no longer as a URL.
TEST_F(ExplorerDBusTest, OpenTakesOnlyLocalFiles) {
    const QDBusMessage reply = callAndWait(
        client, ExplorerDBus::kApplicationInterface, "Open",
        {QStringList{QStringLiteral("https://example.org/t.qlmsnapshot"), QStringLiteral("file:///tmp/t.qlmsnapshot")},
         QVariantMap{}});
    EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(target.calls, (QStringList{"activate", "open:/tmp/t.qlmsnapshot"}));
}

TEST_F(ExplorerDBusTest, FindReturnsEntitiesByNameAndPid) {
    for (const QString &query : {QStringLiteral("qlm-child"), QStringLiteral("200")}) {
        const QDBusMessage reply = intent(client, "Find", {query});
        ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << qPrintable(reply.errorMessage());
        // A list of maps arrives still in its marshalled form, and qdbus_cast unpacks it into the
        // Qt type.
        const auto entities = qdbus_cast<QList<QVariantMap>>(reply.arguments().value(0));
        ASSERT_EQ(entities.size(), 1);
        EXPECT_EQ(entities[0].value(QStringLiteral("id")).toString(), QStringLiteral("200-200000"));
        EXPECT_EQ(entities[0].value(QStringLiteral("pid")).toLongLong(), 200);
        EXPECT_EQ(entities[0].value(QStringLiteral("executablePath")).toString(), QStringLiteral("/usr/bin/sleep"));
    }
    // A search without a match is an error here, whereas Entities just leaves out the identifiers
    // it cannot resolve.
    EXPECT_EQ(intent(client, "Find", {QStringLiteral("nothing")}).errorName(),
              QString::fromLatin1(ExplorerDBus::kErrorNotFound));
}

TEST_F(ExplorerDBusTest, TheEntityQueryAnswersIdentifiersAndSuggestions) {
    // An error reply would also give an empty list here, so each use checks the reply type first.
    const auto ids = [](const QDBusMessage &reply) {
        QStringList out;
        for (const QVariantMap &entity : qdbus_cast<QList<QVariantMap>>(reply.arguments().value(0))) {
            out << entity.value(QStringLiteral("id")).toString();
        }
        return out;
    };
    // Five identifiers go in and three entities come out: 200-1 and bash are dropped, and
    // 200-200000, asked for twice, is answered twice.
    const QDBusMessage found = intent(
        client, "Entities",
        {QStringList{QStringLiteral("200-200000"), QStringLiteral("200-1"), QStringLiteral("bash"),
                     QStringLiteral("1-1000"), QStringLiteral("200-200000")}});
    ASSERT_EQ(found.type(), QDBusMessage::ReplyMessage) << qPrintable(found.errorMessage());
    // In the identifiers' order; a reused pid and a text that is no identifier name nothing.
    EXPECT_EQ(ids(found), (QStringList{"200-200000", "1-1000", "200-200000"}));

    const QDBusMessage suggested = intent(client, "SuggestedEntities");
    ASSERT_EQ(suggested.type(), QDBusMessage::ReplyMessage) << qPrintable(suggested.errorMessage());
    QStringList all = ids(suggested);
    // Sorted so that the test does not depend on the order of suggestions. The sort is by text,
    // where the dash comes before the digits, so 1-1000 stands ahead of 100-100000.
    all.sort();
    EXPECT_EQ(all, (QStringList{"1-1000", "100-100000", "200-200000"}));

    // Without a window behind the application both answers are empty, not errors.
    bridge.setTarget(nullptr);
    const QDBusMessage none = intent(client, "Entities", {QStringList{QStringLiteral("200-200000")}});
    ASSERT_EQ(none.type(), QDBusMessage::ReplyMessage);
    EXPECT_TRUE(ids(none).isEmpty());
    const QDBusMessage noSuggestions = intent(client, "SuggestedEntities");
    ASSERT_EQ(noSuggestions.type(), QDBusMessage::ReplyMessage);
    EXPECT_TRUE(ids(noSuggestions).isEmpty());
}

TEST_F(ExplorerDBusTest, IntentsAnswerWithTheirErrorNames) {
    struct Case {
        const char *method;
        QVariantList arguments;
        const char *error;  // none: success
    };
    // The error depends on the form of the identifier. 100-1 and 999-999000 are well formed but
    // match no live process, one by its second number and the other by its pid, so they count as
    // terminated. Text that is not an identifier at all is not found.
    const Case cases[] = {
        {"End", {QStringLiteral("100-1"), false}, ExplorerDBus::kErrorTerminated},
        {"End", {QStringLiteral("not an id"), true}, ExplorerDBus::kErrorNotFound},
        {"Reveal", {QStringLiteral("999-999000")}, ExplorerDBus::kErrorTerminated},
        {"Sample", {QStringLiteral("")}, ExplorerDBus::kErrorNotFound},
        {"Inspect", {QString(), QStringLiteral("  ")}, ExplorerDBus::kErrorNotFound},
        {"Inspect", {QStringLiteral("1-1000"), QString()}, nullptr},
        {"Freeze", {QString()}, nullptr},
    };
    for (const Case &c : cases) {
        const QDBusMessage reply = intent(client, c.method, c.arguments);
        if (c.error == nullptr) {
            EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << c.method << qPrintable(reply.errorMessage());
        } else {
            // An error must carry a readable message besides the name that programs match on.
            EXPECT_EQ(reply.errorName(), QString::fromLatin1(c.error)) << c.method;
            EXPECT_FALSE(reply.errorMessage().isEmpty());
        }
    }
    // Ending a live process asks the application, which confirms with the user before any signal.
    EXPECT_EQ(intent(client, "End", {QStringLiteral("100-100000"), true}).type(), QDBusMessage::ReplyMessage);
    // The reply comes before the application is asked, so the call on the target has to be waited
    // for. In the recorded text 100 is the pid, and 13 goes with force being true; the cases of
    // the next test show 12 for false.
    EXPECT_TRUE(QTest::qWaitFor([&] { return target.calls.contains(QStringLiteral("action:13:100")); }, 2000))
        << qPrintable(target.calls.join(u' '));

    // The identifier asked for next is that of a live process and the target is still set, so the
    // error can only come from the router being gone.
    router.detach();
    bridge.setRouter(nullptr);
    EXPECT_EQ(intent(client, "Sample", {QStringLiteral("100-100000")}).errorName(),
              QString::fromLatin1(ExplorerDBus::kErrorUnavailable));
}

// A handler that asked the user first and replied afterwards would leave the caller waiting for as
// long as the dialog is open, until the call times out. Each case checks that the answer gets out
// while the question is still being asked.
TEST_F(ExplorerDBusTest, CallsAreAnsweredWhileTheWindowStillAsksTheUser) {
    struct Case {
        const char *interface;
        const char *method;
        QVariantList arguments;
        const char *asked;  // the call that asks the user in the application
    };
    const Case cases[] = {
        {ExplorerDBus::kIntentsInterface, "End", {QStringLiteral("200-200000"), false}, "action:12:200"},
        {ExplorerDBus::kIntentsInterface, "End", {QStringLiteral("200-200000"), true}, "action:13:200"},
        {ExplorerDBus::kIntentsInterface, "Freeze", {QString()}, "freezeAndExport"},
        {ExplorerDBus::kIntentsInterface, "Freeze", {QStringLiteral("200-200000")}, "freezeAndExport"},
        {ExplorerDBus::kIntentsInterface, "Reveal", {QStringLiteral("200-200000")}, "reveal:200"},
        {ExplorerDBus::kIntentsInterface, "Sample", {QStringLiteral("200-200000")}, "sample:200"},
        {ExplorerDBus::kApplicationInterface,
         "ActivateAction",
         {QStringLiteral("export-process-tree"), QVariant::fromValue(QVariantList{}), QVariantMap{}},
         "exportPanel"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.method << " " << c.asked);
        target.calls.clear();
        // The message is built here and not through callAndWait because the pending call must be
        // within reach of the callback that runs while the target asks.
        QDBusMessage message = QDBusMessage::createMethodCall(QString::fromLatin1(ExplorerDBus::kServiceName),
                                                              QString::fromLatin1(ExplorerDBus::kObjectPath),
                                                              QString::fromLatin1(c.interface), QString::fromLatin1(c.method));
        message.setArguments(c.arguments);
        // Sending does not run the service: it lives on this thread and gets the call only once
        // the event loop turns in the wait below. The callback set in between is therefore in
        // place in time.
        QDBusPendingCall pending = client.asyncCall(message, 5000);
        // The "dialog" stays open until the caller has its answer, or two seconds at most.
        bool answeredWhileAsking = false;
        // This runs inside the target's own call and turns the event loop there, as a modal dialog
        // would. If the service had not replied yet, the pending call could not finish and the
        // result stays false. The 2 seconds are below the call's 5, so a timeout error cannot pass
        // for an answer.
        target.whileAsking = [&] {
            answeredWhileAsking = QTest::qWaitFor([&] { return pending.isFinished(); }, 2000);
        };
        ASSERT_TRUE(QTest::qWaitFor([&] { return pending.isFinished(); }, 6000));
        EXPECT_EQ(pending.reply().type(), QDBusMessage::ReplyMessage) << qPrintable(pending.reply().errorMessage());
        EXPECT_TRUE(QTest::qWaitFor([&] { return target.calls.contains(QString::fromLatin1(c.asked)); }, 3000))
            << qPrintable(target.calls.join(u' '));
        // Still false if the target never asked at all, so this also proves that the callback ran.
        EXPECT_TRUE(answeredWhileAsking);
        // The callback refers to locals of this round, so it must be gone before the next round
        // begins.
        target.whileAsking = {};
    }
}

TEST_F(ExplorerDBusTest, ExportReturnsTheDocumentBytesAndACleanName) {
    const QDBusMessage reply = intent(client, "Export");
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << qPrintable(reply.errorMessage());
    ASSERT_EQ(reply.arguments().size(), 2);
    // The quotes are part of the match: the process name has to appear as a whole JSON string in
    // the document.
    EXPECT_TRUE(reply.arguments()[0].toByteArray().contains("\"qlm-child\""));
    const QString name = reply.arguments()[1].toString();
    // The caller can use the name as it is in a folder of its choice: it has no path separator,
    // and without a leading dot the file is not hidden.
    EXPECT_TRUE(name.endsWith(QLatin1String(".qlmsnapshot")));
    EXPECT_FALSE(name.contains(QLatin1Char('/')));
    EXPECT_FALSE(name.startsWith(QLatin1Char('.')));
}

TEST_F(ExplorerDBusTest, SelectionsFromOtherProgramsAreLookedUp) {
    // The web address leads to no process, so the text decides. Once the surrounding blanks are
    // removed it names bash, which is pid 100.
    const QDBusMessage reply =
        intent(client, "InspectSelection", {QStringList{QStringLiteral("https://example.org/a")}, QStringLiteral(" bash\n")});
    EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage);
    // The selection's files and text are looked at off the GUI thread: the selection follows.
    EXPECT_TRUE(QTest::qWaitFor([&] { return target.store.selectedIdentity() == idOf(100); }, 5000));
}

TEST(LaunchRequest, CommandLinesBecomeLocalDocumentsAndAnAction) {
    // Traced in order: the option with a single dash is ignored, a/../b is joined to /work and
    // tidied to /work/b, the absolute path stays, the file URL has %20 decoded to a space, and the
    // http address is dropped. The documents keep the order of the command line.
    const LaunchRequest request = LaunchRequest::parse(
        {QStringLiteral("-UITesting"), QStringLiteral("a/../b.qlmsnapshot"), QStringLiteral("/abs/c.qlmsnapshot"),
         QStringLiteral("file:///x/d%20e.qlmsnapshot"), QStringLiteral("http://example.org/f.qlmsnapshot"),
         QStringLiteral("--action=export-process-tree")},
        QStringLiteral("/work"));
    EXPECT_EQ(request.documents,
              (QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/work/b.qlmsnapshot")),
                           QUrl::fromLocalFile(QStringLiteral("/abs/c.qlmsnapshot")),
                           QUrl::fromLocalFile(QStringLiteral("/x/d e.qlmsnapshot"))}));
    EXPECT_EQ(request.action, QStringLiteral("export-process-tree"));
    // Options alone leave an empty request, which is forwarded as a plain activation.
    EXPECT_TRUE(LaunchRequest::parse({QStringLiteral("-style=fusion")}, QStringLiteral("/")).isEmpty());
}

// A later start hands its request to whoever owns the name: taken when the owner answers; refused when an owner
// that still holds the name turns it down or never answers; not taken when the owner leaves the bus or gives
// the name up before answering, as a program that is ending does.
TEST(SingleInstance, AForwardIsNotTakenWhenTheOwnerLeavesOrGivesTheNameUpBeforeAnswering) {
    using Answer = FakeNameOwner::Answer;
    using Handover = SingleInstance::Handover;
    // The last field says whether the owner still has the name after the forward, which decides
    // what role a new claim gets.
    struct Case {
        const char *name;
        Answer answer;
        Handover handover;
        bool nameStillHeld;
    };
    const Case cases[] = {
        {"a running instance takes it", Answer::takes, Handover::taken, true},
        {"a running instance refuses it", Answer::refuses, Handover::refused, true},
        {"an instance that never answers", Answer::never, Handover::refused, true},
        {"the owner leaves the bus without answering", Answer::leavesTheBus, Handover::notTaken, false},
        {"the owner gives the name up and answers nothing", Answer::givesTheNameUp, Handover::notTaken, false},
        {"the owner gives the name up and then refuses", Answer::givesTheNameUpAndRefuses, Handover::notTaken, false},
    };
    // The empty request is a single call; the other needs two, one for its document and one for
    // its action.
    const LaunchRequest requests[] = {
        {},
        {.documents = {QUrl::fromLocalFile(QStringLiteral("/tmp/t.qlmsnapshot"))}, .action = QStringLiteral("find-process")},
    };
    for (const Case &c : cases) {
        for (const LaunchRequest &request : requests) {
            SCOPED_TRACE(c.name);
            // Each round gets its own bus, because the owner may have left the last one or lost
            // its name there to the second start.
            testing::PrivateSessionBus bus;
            if (!bus.isRunning()) GTEST_SKIP() << "dbus-daemon is not available";
            FakeNameOwner owner(bus, c.answer);
            ASSERT_TRUE(owner.owns());
            SingleInstance second(bus.connect());
            ASSERT_EQ(second.claim(), SingleInstance::Role::secondary);
            // Short only where no answer ever comes: any other owner has the program's own time to answer.
            const auto timeout = c.answer == Answer::never ? std::chrono::milliseconds(300) : SingleInstance::kForwardTimeout;
            EXPECT_EQ(second.forward(request, timeout), c.handover) << qPrintable(second.lastError());
            // Only a request that is taken goes on to its second call, so document plus action
            // counts 1 + 1 = 2. After a refusal or a lost owner the forward stops at the first
            // call, and the count stays 1.
            EXPECT_EQ(owner.calls(), 1 + (c.handover == Handover::taken && !request.isEmpty() ? 1 : 0));
            if (c.handover == Handover::refused) {
                EXPECT_FALSE(second.lastError().isEmpty());
            }
            // Where the owner let go, this start can now be the instance.
            EXPECT_EQ(second.claim(), c.nameStillHeld ? SingleInstance::Role::secondary : SingleInstance::Role::primary);
        }
    }
}

// A connection name that was never opened gives an unconnected connection. The role is then
// neither primary nor secondary, so such a start is not taken for one that has a running instance
// to hand its request to.
TEST(SingleInstance, WithoutABusTheStartRunsAlone) {
    SingleInstance alone(QDBusConnection(QStringLiteral("qlm-not-connected")));
    EXPECT_EQ(alone.claim(), SingleInstance::Role::noBus);
}

}  // namespace
}  // namespace quillmoor::appkit
