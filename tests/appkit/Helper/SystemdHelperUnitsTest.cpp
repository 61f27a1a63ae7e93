// The helper's registration over D-Bus, against a fake org.freedesktop.systemd1 on a bus of the
// test's own: unit states as systemd reports them, the calls that change them, and a polkit refusal
// as the D-Bus error systemd answers with.
#include "Helper/SystemdHelperUnits.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVirtualObject>
#include <QEventLoop>
#include <QSignalSpy>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <mutex>
#include <utility>

#include "Helper/HelperClient.h"
#include "Helper/HelperClientRegistration.h"
#include "Helper/HelperLifecycleStatus.h"
#include "Localization/CoreL10n.h"
#include "PrivateDbusDaemon.h"
#include "ServedDbusObject.h"

namespace quillmoor::appkit {
namespace {

using core::HelperUnitStatus;
using namespace std::chrono_literals;

// systemd escapes unit names in object paths as an underscore and the character's hex code: "-"
// becomes _2d and "." becomes _2e, so this is quillmoor-helper.socket.
const QString kUnitPath = QStringLiteral("/org/freedesktop/systemd1/unit/quillmoor_2dhelper_2esocket");

// The manager and the one unit object, answering from a small state; records each call's member and
// whether it allowed the approval prompt. As systemd does, the unit object tells the enablement it read
// when it was loaded until systemd reloads, while the manager reads the links afresh; and a start or stop
// answers once its job is queued, the unit reaching its new state a few looks later.
class FakeSystemd final : public QDBusVirtualObject {
public:
    struct Call {
        QString member;
        bool interactive = false;
    };

    // Guards all the state below, which the test changes from the main thread while
    // handleMessage() answers in the object's own thread. It is not recursive, so members() must
    // not be called with it held.
    std::mutex lock;
    bool unitExists = true;
    QString fileState = QStringLiteral("disabled");
    // Empty until the first GetAll, which copies fileState into it; nothing in the fake refreshes
    // it afterwards. Code that trusted the unit object's UnitFileState would therefore keep seeing
    // the old enablement after a change.
    std::optional<QString> loadedFileState;
    QString activeState = QStringLiteral("inactive");
    // The state the unit reaches when its queued job ends; empty means that no job is queued.
    QString jobEndsIn;
    int looksUntilJobEnds = 0;
    // While set, calls that would change something get this error and leave the state alone. The
    // three reading calls are answered before it is looked at, so the status stays readable during
    // a refusal.
    std::optional<std::pair<QString, QString>> refuseChanges;  // error name and message
    std::vector<Call> calls;

    // Answers one call, holding the lock throughout. The order of the branches matters: the reads
    // come first, then the refusal, then the changes. Each call is recorded before it is answered,
    // so refused and unknown ones show up in the list too.
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override {
        std::lock_guard guard(lock);
        calls.push_back({message.member(), message.isInteractiveAuthorizationAllowed()});
        const QString member = message.member();
        auto reply = [&](const QVariantList &values) { connection.send(message.createReply(values)); };
        auto fail = [&](const QString &name, const QString &text) {
            connection.send(message.createErrorReply(name, text));
        };
        if (member == QLatin1String("LoadUnit")) {
            reply({QVariant::fromValue(QDBusObjectPath(kUnitPath))});
        } else if (member == QLatin1String("GetAll") && message.path() == kUnitPath) {
            // Each GetAll counts as one look at the job. With the count at 3, two looks still show
            // the state in between and the third shows the final one; the exchange empties
            // jobEndsIn, so later looks count nothing down.
            if (!jobEndsIn.isEmpty() && --looksUntilJobEnds <= 0) activeState = std::exchange(jobEndsIn, QString());
            if (!loadedFileState) loadedFileState = fileState;
            QVariantMap values;
            // A missing unit is reported before a masked one, whatever fileState says.
            values.insert(QStringLiteral("LoadState"), !unitExists ? QStringLiteral("not-found")
                                                       : fileState == QLatin1String("masked") ? QStringLiteral("masked")
                                                                                              : QStringLiteral("loaded"));
            values.insert(QStringLiteral("ActiveState"), activeState);
            values.insert(QStringLiteral("UnitFileState"), unitExists ? *loadedFileState : QString());
            values.insert(QStringLiteral("FragmentPath"),
                          unitExists ? QStringLiteral("/usr/lib/systemd/system/quillmoor-helper.socket") : QString());
            reply({values});
        } else if (member == QLatin1String("GetUnitFileState")) {
            // Answers from the current fileState, so a change shows here at once, unlike in
            // GetAll.
            unitExists ? reply({fileState})
                       : fail(QStringLiteral("org.freedesktop.DBus.Error.FileNotFound"), QStringLiteral("No such file or directory"));
        } else if (refuseChanges) {
            fail(refuseChanges->first, refuseChanges->second);
        } else if (member == QLatin1String("EnableUnitFiles")) {
            fileState = QStringLiteral("enabled");
            reply({true});
        } else if (member == QLatin1String("DisableUnitFiles")) {
            fileState = QStringLiteral("disabled");
            reply({});
        } else if (member == QLatin1String("StartUnit")) {
            queueJob(QStringLiteral("activating"), QStringLiteral("active"));
            reply({QVariant::fromValue(QDBusObjectPath(QStringLiteral("/org/freedesktop/systemd1/job/1")))});
        } else if (member == QLatin1String("StopUnit")) {
            queueJob(QStringLiteral("deactivating"), QStringLiteral("inactive"));
            reply({QVariant::fromValue(QDBusObjectPath(QStringLiteral("/org/freedesktop/systemd1/job/2")))});
        } else {
            // Tells QtDBus that the call was not handled, and the caller then gets an error reply
            // instead of waiting for its timeout.
            return false;
        }
        return true;
    }
    QString introspect(const QString &) const override { return {}; }

    // Called from handleMessage() with the lock already held. A unit that is already in the wanted
    // state gets no job: starting an active unit leaves it "active" and never shows "activating".
    void queueJob(const QString &meanwhile, const QString &after) {
        if (activeState == after) return;
        activeState = meanwhile;
        jobEndsIn = after;
        looksUntilJobEnds = 3;
    }

    // Copies the names under the lock, so the caller can search them while the fake goes on
    // answering.
    std::vector<QString> members() {
        std::lock_guard guard(lock);
        std::vector<QString> out;
        for (const Call &c : calls) out.push_back(c.member);
        return out;
    }
};

// Gives each test a bus daemon of its own with the fake behind systemd's name. The code under test
// runs in the main thread and blocks there, while the fake answers from thread_.
class SystemdHelperUnitsTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!testing::PrivateDbusDaemon::installed()) GTEST_SKIP() << "dbus-daemon is not installed";
        ASSERT_TRUE(bus_.started());
        const QDBusConnection connection =
            QDBusConnection::connectToBus(QString::fromStdString(bus_.address()), QStringLiteral("fake-systemd"));
        ASSERT_TRUE(connection.isConnected());
        // Registered before it moves: the bus gives the object a helper child, which must be made in the object's
        // thread and then moves with it.
        QDBusConnection bus(QStringLiteral("fake-systemd"));
        ASSERT_TRUE(bus.registerVirtualObject(QStringLiteral("/org/freedesktop/systemd1"), systemd_,
                                              QDBusConnection::SubPath));
        // Its own thread: the code under test blocks the main thread in its calls.
        thread_.start();
        // From here on the fake's state belongs to two threads, and a test may touch it only with
        // its lock held.
        systemd_->moveToThread(&thread_);
        // The name is claimed last, so a caller that finds systemd on the bus also finds the
        // object registered and in its own thread.
        ASSERT_TRUE(bus.registerService(QStringLiteral("org.freedesktop.systemd1")));
    }
    // GoogleTest runs this even when SetUp() skipped or failed, possibly before the thread was
    // started; quit() and wait() then return at once.
    void TearDown() override {
        // The object is ended before the thread is told to quit, while that thread's event loop
        // can still take part. The exchange leaves no pointer to it behind in the fixture.
        testing::endServedObjectThenConnection(std::exchange(systemd_, nullptr), QStringLiteral("fake-systemd"));
        thread_.quit();
        // A QThread must not be destroyed while it is still running, so the fixture waits here for
        // its end.
        thread_.wait();
    }
    // Makes a new control on the private bus with each call. The two-second limits keep a lost
    // answer from holding up the test for long.
    SystemdHelperUnits units() const { return SystemdHelperUnits(QString::fromStdString(bus_.address()), {2s, 2s}); }

    testing::PrivateDbusDaemon bus_;
    QThread thread_;
    FakeSystemd *systemd_ = new FakeSystemd;
};

TEST_F(SystemdHelperUnitsTest, ReadsTheSocketUnitAsSystemdReportsIt) {
    using State = core::HelperDaemonRegistrationState;
    struct Case {
        const char *name;
        bool exists;
        QString fileState;
        HelperUnitStatus::Kind kind;
        State state;
    };
    const Case cases[] = {
        {"enabled", true, QStringLiteral("enabled"), HelperUnitStatus::Kind::loaded, State::enabled},
        {"disabled", true, QStringLiteral("disabled"), HelperUnitStatus::Kind::loaded, State::notRegistered},
        {"masked", true, QStringLiteral("masked"), HelperUnitStatus::Kind::loaded, State::unknown},
        {"missing", false, QString(), HelperUnitStatus::Kind::missing, State::notFound},
    };
    for (const Case &c : cases) {
        {
            // The lock is released before status() is called. status() blocks this thread until
            // the fake has answered, and the fake needs the same lock to do so; holding it here
            // would let the calls run into their timeouts.
            std::lock_guard guard(systemd_->lock);
            systemd_->unitExists = c.exists;
            systemd_->fileState = c.fileState;
        }
        const HelperUnitStatus status = units().status();
        EXPECT_EQ(status.kind, c.kind) << c.name;
        EXPECT_EQ(core::HelperLifecycleStatus::registration(status).state, c.state) << c.name;
        if (c.exists) {
            // The fake's unit object has kept "enabled" since the first case, so "disabled" and
            // "masked" can only have come from the manager's GetUnitFileState.
            EXPECT_EQ(status.unitFileState, c.fileState) << c.name;
            EXPECT_EQ(status.activeState, QStringLiteral("inactive")) << c.name;
            EXPECT_EQ(status.unitFilePath, QStringLiteral("/usr/lib/systemd/system/quillmoor-helper.socket")) << c.name;
        }
    }
    // An enablement with no label of its own is shown as unknown, with systemd's word for it kept
    // in the text.
    EXPECT_EQ(core::HelperLifecycleStatus::daemonStatusLabel(
                  core::HelperLifecycleStatus::registration(HelperUnitStatus::loaded("masked", "inactive")), QLocale::c()),
              QStringLiteral("Unknown (unit file state \u201cmasked\u201d)"));
}

// Each change is over once its job is: the status read at once tells the enablement and state it made.
TEST_F(SystemdHelperUnitsTest, RegisteringEnablesThenStartsAndUnregisteringStopsThenDisables) {
    SystemdHelperUnits control = units();
    EXPECT_EQ(control.status().unitFileState, QStringLiteral("disabled"));  // the unit object has now read it
    EXPECT_EQ(control.enableAndStart(), std::nullopt);
    // Both values depend on how the change was made. The unit object still says "disabled", so
    // "enabled" was read from the manager; and the unit turns active only at the third GetAll
    // after StartUnit, so a return right after that call's reply would have left "activating" to
    // be seen.
    EXPECT_EQ(control.status(), HelperUnitStatus::loaded("enabled", "active", "/usr/lib/systemd/system/quillmoor-helper.socket"));
    EXPECT_EQ(control.stopAndDisable(), std::nullopt);
    EXPECT_EQ(control.status(), HelperUnitStatus::loaded("disabled", "inactive", "/usr/lib/systemd/system/quillmoor-helper.socket"));
    // Returns no result to check; the call recorded by the fake is what shows its effect.
    control.kickStart();

    std::lock_guard guard(systemd_->lock);
    std::vector<std::pair<QString, bool>> changes;
    // The reading calls are left out, because how often the code looks while it waits for a job is
    // not part of the expected order.
    for (const auto &call : systemd_->calls) {
        if (call.member != QLatin1String("LoadUnit") && call.member != QLatin1String("GetAll") &&
            call.member != QLatin1String("GetUnitFileState")) {
            changes.emplace_back(call.member, call.interactive);
        }
    }
    // Only the user's own requests may bring up the approval prompt; the kick-start never does.
    const std::vector<std::pair<QString, bool>> expected = {
        {QStringLiteral("EnableUnitFiles"), true}, {QStringLiteral("StartUnit"), true},
        {QStringLiteral("StopUnit"), true},        {QStringLiteral("DisableUnitFiles"), true},
        {QStringLiteral("StartUnit"), false},
    };
    EXPECT_EQ(changes, expected);
}

TEST_F(SystemdHelperUnitsTest, APolkitRefusalIsReportedInSystemdsWords) {
    {
        std::lock_guard guard(systemd_->lock);
        systemd_->refuseChanges = {QStringLiteral("org.freedesktop.DBus.Error.AccessDenied"), QStringLiteral("Access denied")};
    }
    SystemdHelperUnits control = units();
    // No value means success and a text means failure. The text is the D-Bus error's message, not
    // its name.
    EXPECT_EQ(control.enableAndStart(), QStringLiteral("Access denied"));
    EXPECT_EQ(control.stopAndDisable(), QStringLiteral("Access denied"));
    EXPECT_EQ(control.status().unitFileState, QStringLiteral("disabled"));
    // Nothing is started after a refused enable.
    const std::vector<QString> members = systemd_->members();
    EXPECT_EQ(std::count(members.begin(), members.end(), QStringLiteral("StartUnit")), 0);
}

TEST(SystemdHelperUnits, WithoutSystemdOnTheBusTheStatusIsUnknownWithTheReason) {
    if (!testing::PrivateDbusDaemon::installed()) GTEST_SKIP() << "dbus-daemon is not installed";
    testing::PrivateDbusDaemon bus;
    ASSERT_TRUE(bus.started());
    SystemdHelperUnits control(QString::fromStdString(bus.address()), {2s, 2s});
    const HelperUnitStatus status = control.status();
    // Distinct from missing: that kind is for a systemd that answered and does not know the unit,
    // while here nobody answered for systemd at all.
    EXPECT_EQ(status.kind, HelperUnitStatus::Kind::unreadable);
    EXPECT_FALSE(status.error.isEmpty());
    const QString label = core::HelperLifecycleStatus::daemonStatusLabel(core::HelperLifecycleStatus::registration(status),
                                                                         QLocale::c());
    EXPECT_TRUE(label.contains(status.error)) << label.toStdString();
    EXPECT_TRUE(control.enableAndStart().has_value());
}

TEST_F(SystemdHelperUnitsTest, TheSettingsWindowRegistersThroughTheClient) {
    core::HelperClientConfiguration configuration;
    // Nothing can listen on this path, so the helper stays unreachable even once its unit is
    // enabled and active.
    configuration.socketPath = "/nonexistent/quillmoor-helper.sock";
    configuration.toolPath = QCoreApplication::applicationFilePath();
    configuration.units = std::make_shared<SystemdHelperUnits>(QString::fromStdString(bus_.address()), SystemdCallTimeouts{2s, 2s});
    // The same locale is used for the expected texts below, so the comparison does not depend on
    // the machine's language.
    configuration.locale = QLocale::c();
    core::HelperClient client(configuration);
    HelperClientRegistration registration(client);
    QSignalSpy changed(&registration, &HelperRegistration::stateChanged);

    // Registers (or unregisters) as the settings window does, and waits for the end.
    auto run = [&](bool install) {
        // Stays empty if the operation does not end within the 20 seconds. An empty value equals
        // neither true nor false, so a timeout fails the comparison even where false is expected.
        std::optional<bool> outcome;
        const auto done = [&](bool ok) { outcome = ok; };
        install ? registration.install(done) : registration.uninstall(done);
        // The operation must count as in progress as soon as the call returns, before the event
        // loop has run.
        EXPECT_TRUE(registration.state().isOperationInProgress);
        QEventLoop loop;
        QTimer::singleShot(20s, &loop, &QEventLoop::quit);
        QTimer poll;
        // Looks at the outcome every 5 ms instead of quitting the loop from the callback. That
        // also works if the callback has already run before exec(), when a quit would have no
        // effect.
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (outcome) loop.quit();
        });
        poll.start(5);
        loop.exec();
        return outcome;
    };

    {
        std::lock_guard guard(systemd_->lock);
        systemd_->refuseChanges = {QStringLiteral("org.freedesktop.DBus.Error.AccessDenied"), QStringLiteral("Access denied")};
    }
    // False, not empty: the refusal has to reach the callback as a failed operation.
    EXPECT_EQ(run(true), false);
    HelperRegistrationState state = registration.state();
    EXPECT_EQ(state.lastError, QStringLiteral("Access denied"));
    EXPECT_FALSE(state.isInstalled);
    EXPECT_FALSE(state.isOperationInProgress);
    EXPECT_EQ(state.daemonStatusLabel, core::CoreL10n::string(QStringLiteral("helper.daemonStatus.notRegistered"), QLocale::c()));

    {
        std::lock_guard guard(systemd_->lock);
        systemd_->refuseChanges.reset();
    }
    // Success here means that the unit was enabled and started. It does not depend on reaching the
    // helper, which the next checks show to be unreachable.
    EXPECT_EQ(run(true), true);
    state = registration.state();
    EXPECT_TRUE(state.isInstalled);
    EXPECT_FALSE(state.isReachable);  // nothing listens on the socket path
    EXPECT_EQ(state.daemonStatusLabel, core::CoreL10n::string(QStringLiteral("helper.daemonStatus.enabled"), QLocale::c()));
    // The registration's error can be set after a successful install: the unit is registered, but
    // no helper could be reached.
    EXPECT_EQ(state.lastError, core::CoreL10n::string(QStringLiteral("helper.error.spawnFailed"), QLocale::c()));
    // A lower bound, since the status checks may signal further changes of their own.
    EXPECT_GE(changed.count(), 4);  // busy and done, twice

    // Unregistered, it stays so: the status check after it finds the unit disabled and starts nothing again.
    EXPECT_EQ(run(false), true);
    state = registration.state();
    EXPECT_FALSE(state.isInstalled);
    EXPECT_EQ(state.daemonStatusLabel, core::CoreL10n::string(QStringLiteral("helper.daemonStatus.notRegistered"), QLocale::c()));
    const std::vector<QString> members = systemd_->members();
    // Searching from the end finds the last StopUnit. The StartUnit of the earlier install lies
    // before it and so outside the range counted below.
    const auto stopped = std::find(members.rbegin(), members.rend(), QStringLiteral("StopUnit"));
    // Without a StopUnit the range would cover the whole list, and the count would pick up the
    // install's own start.
    ASSERT_NE(stopped, members.rend());
    // Covers only the calls made after that stop, such as DisableUnitFiles and the status reads,
    // walked from the newest back.
    EXPECT_EQ(std::count(members.rbegin(), stopped, QStringLiteral("StartUnit")), 0) << "the socket was started again";
    EXPECT_EQ(registration.unitNames(), (QStringList{QStringLiteral("quillmoor-helper.socket"),
                                                     QStringLiteral("quillmoor-helper.service")}));
}

}  // namespace
}  // namespace quillmoor::appkit
