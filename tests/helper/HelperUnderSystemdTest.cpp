// The helper as the installed package runs it: registered through the program's own code against the real
// systemd, started by systemd through its socket on the first request, under its service unit's sandbox and
// its enforced AppArmor profile, asking the real polkitd about users over the real system bus. Runs where
// QLM_TEST_UNDER_SYSTEMD is set, on a system booted with systemd where the package is installed for the
// prefix /usr and the users qlm-client and qlm-target exist (the Debian 12 guest run does all that); skipped
// elsewhere, since it changes the system's units and polkit rules.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "BecomeUid.h"
#include "Helper/HelperClient.h"
#include "Helper/HelperConstants.h"
#include "Helper/HelperOperation.h"
#include "Helper/SystemdHelperUnits.h"
#include "HelperTestSupport.h"
#include "KernelLogFromNow.h"

namespace quillmoor::helpertest {
namespace {

using core::HelperConstants;
using core::HelperOperation;
using namespace std::chrono_literals;

constexpr const char *kClientUser = "qlm-client";
constexpr const char *kTargetUser = "qlm-target";
constexpr const char *kRules = "/etc/polkit-1/rules.d/10-quillmoor-tests.rules";
constexpr const char *kDropInFolder = "/run/systemd/system/quillmoor-helper.service.d";
constexpr const char *kFatalRefusals = "/run/systemd/system/quillmoor-helper.service.d/refusals-fatal.conf";
// Generous: everything here runs several times slower in a guest without hardware virtualisation.
constexpr std::chrono::milliseconds kPatience{120'000};

std::optional<uid_t> uidOf(const char *name) {
    const passwd *entry = ::getpwnam(name);
    if (entry == nullptr) return std::nullopt;
    return entry->pw_uid;
}

std::string firstLineOf(const std::string &path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

// A property of a unit as systemd reports it now.
std::string unitProperty(const char *unit, const char *property) {
    QProcess systemctl;
    systemctl.start(QStringLiteral("systemctl"), {QStringLiteral("show"), QStringLiteral("--value"),
                                                  QStringLiteral("--property=") + QLatin1String(property), QLatin1String(unit)});
    systemctl.waitForFinished(static_cast<int>(kPatience.count()));
    return systemctl.readAllStandardOutput().trimmed().toStdString();
}

// Whether `path` is among the files `cmake --install` last put in place from this build tree. Compared as the
// files they name: systemd names a unit by the first folder of its search path that holds it, /lib/systemd/system
// on a system whose /lib leads to /usr/lib.
bool installedByThisBuild(const std::string &path) {
    std::error_code error;
    const std::filesystem::path file = std::filesystem::canonical(path, error);
    if (error) return false;
    std::ifstream manifest(testing::testBinaryDir() + "/install_manifest.txt");
    std::string line;
    while (std::getline(manifest, line)) {
        if (std::filesystem::canonical(line, error) == file && !error) return true;
    }
    return false;
}

bool systemctl(const QStringList &arguments) {
    return QProcess::execute(QStringLiteral("systemctl"), arguments) == 0;
}

// Turns the event loop until `done` holds, for the client's results that come back on this thread; a bound for
// a result that never comes, not a pace.
bool waitFor(const std::function<bool()> &done, std::chrono::milliseconds bound = kPatience) {
    const QDeadlineTimer deadline(bound);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

// The program's own client of the helper, registering it through systemd as the settings window does.
class RegisteringClient {
public:
    RegisteringClient() : client_(configuration()) {}

    const core::HelperClientState &state() const { return client_.state(); }
    bool refresh() {
        bool done = false;
        client_.refreshStatus([&done] { done = true; });
        return waitFor([&done] { return done; });
    }
    // Whether registering (or unregistering) succeeded; its error is in the state's lastError otherwise.
    bool change(bool registering) {
        std::optional<bool> succeeded;
        const auto done = [&succeeded](bool ok) { succeeded = ok; };
        registering ? client_.install(done) : client_.uninstall(done);
        return waitFor([&succeeded] { return succeeded.has_value(); }) && *succeeded;
    }

private:
    static core::HelperClientConfiguration configuration() {
        core::HelperClientConfiguration configuration;
        configuration.units = std::make_shared<appkit::SystemdHelperUnits>();
        configuration.pingTimeout = kPatience;
        return configuration;
    }

    core::HelperClient client_;
};

// What the program's client answered, as the probe printed it; nothing when the probe did not run to the end.
std::optional<nlohmann::json> ask(uid_t uid, const QStringList &arguments) {
    QProcess probe;
    probe.setChildProcessModifier([uid] {
        if (uid != 0 && !testing::becomeUid(uid)) ::_exit(126);
    });
    probe.start(QString::fromLatin1(testing::helperClientProbeBinary()), arguments);
    if (!probe.waitForFinished(static_cast<int>(kPatience.count())) || probe.exitStatus() != QProcess::NormalExit ||
        probe.exitCode() != 0) {
        ADD_FAILURE() << "the probe as uid " << uid << " (" << arguments.join(u' ').toStdString() << ") ended with "
                      << probe.exitCode() << ": " << probe.readAllStandardError().toStdString();
        return std::nullopt;
    }
    return nlohmann::json::parse(probe.readAllStandardOutput().toStdString(), nullptr, false);
}

QString identityArgument(const core::ProcessIdentity &identity) {
    return QStringLiteral("%1:%2:%3").arg(identity.pid).arg(identity.startTimeTicks).arg(identity.startTimeUnixMs);
}

// CPU time of every thread of `pid`, in nanoseconds.
uint64_t cpuTimeOf(pid_t pid) {
    uint64_t total = 0;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    std::error_code error;
    for (const auto &task : std::filesystem::directory_iterator(tasks, error)) {
        std::ifstream in(task.path() / "schedstat");
        uint64_t onCpu = 0;
        if (in >> onCpu) total += onCpu;
    }
    return total;
}

// A TCP listener the target inherits, so that its network and files queries have a socket to name.
class InheritedListener {
public:
    InheritedListener() : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 || ::listen(fd_, 1) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
            return;
        }
        port_ = ntohs(address.sin_port);
    }
    ~InheritedListener() { close(); }
    InheritedListener(const InheritedListener &) = delete;
    InheritedListener &operator=(const InheritedListener &) = delete;
    uint16_t port() const { return port_; }
    void close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
    uint16_t port_ = 0;
};

class HelperUnderSystemd : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::getenv("QLM_TEST_UNDER_SYSTEMD") == nullptr) {
            GTEST_SKIP() << "runs where QLM_TEST_UNDER_SYSTEMD is set: on a system booted with systemd, with the package "
                            "installed (the Debian 12 guest run)";
        }
        ASSERT_EQ(::geteuid(), 0u) << "registering, polkit's rules and other users' processes need root";
        ASSERT_EQ(firstLineOf("/proc/1/comm"), "systemd");
        ASSERT_TRUE(std::filesystem::exists(core::HelperClientConfiguration::defaultToolPath().toStdString()))
            << "the helper is not installed where the program looks for it";
        const auto client = uidOf(kClientUser);
        const auto owner = uidOf(kTargetUser);
        ASSERT_TRUE(client && owner) << "the users " << kClientUser << " and " << kTargetUser << " are missing";
        clientUid = *client;
        ASSERT_TRUE(log.readable());
        // Each test starts from the units as the package leaves them: disabled and stopped.
        ASSERT_EQ(appkit::SystemdHelperUnits().stopAndDisable(), std::nullopt);
        ASSERT_EQ(unitProperty(HelperConstants::socketUnitName, "UnitFileState"), "disabled");
        InheritedListener listener;
        ASSERT_NE(listener.port(), 0);
        target = std::make_unique<SleepingChild>(*owner);
        listener.close();  // the target's copy stays open
        ASSERT_EQ(target->state(), 'S');
    }

    void TearDown() override {
        if (!target) return;
        std::filesystem::remove(kRules);
        appkit::SystemdHelperUnits().stopAndDisable();
        if (std::filesystem::remove(kFatalRefusals)) systemctl({QStringLiteral("daemon-reload")});
        // Neither AppArmor nor the system call filter refused the helper anything.
        for (const std::string &message : log.messages()) {
            const bool denied = message.find("apparmor=\"DENIED\"") != std::string::npos &&
                                message.find("quillmoor-helper") != std::string::npos;
            const bool filtered = message.find("type=1326") != std::string::npos &&
                                  message.find("quillmoor-helper") != std::string::npos;
            EXPECT_FALSE(denied || filtered) << message;
        }
        target.reset();
    }

    // Polkit's rules grant the client user these actions (none: the policy's own answers hold); polkitd reads
    // the rules again when they change.
    static void allowClient(const std::vector<const char *> &actions) {
        std::filesystem::create_directories(std::filesystem::path(kRules).parent_path());
        std::ofstream rules(kRules);
        rules << "polkit.addRule(function(action, subject) {\n    var granted = [";
        for (std::size_t i = 0; i < actions.size(); ++i) rules << (i ? ", \"" : "\"") << actions[i] << '"';
        rules << "];\n    if (subject.user == \"" << kClientUser
              << "\" && granted.indexOf(action.id) >= 0) return polkit.Result.YES;\n});\n";
    }

    std::optional<nlohmann::json> askAbout(uid_t uid, HelperOperation operation, const QString &signal = {}) {
        QStringList arguments{QString::fromLatin1(core::helperOperationName(operation))};
        if (core::helperOperationNamesProcess(operation)) arguments << identityArgument(target->identity());
        if (!signal.isEmpty()) arguments << signal;
        return ask(uid, arguments);
    }

    pid_t helperPid() const { return static_cast<pid_t>(std::atol(unitProperty(HelperConstants::serviceUnitName, "MainPID").c_str())); }

    KernelLogFromNow log;
    uid_t clientUid = 0;
    std::unique_ptr<SleepingChild> target;
};

// Registering enables and starts the socket and nothing more; the first request starts the helper through it,
// confined. The program's Unregister stops and disables both, and its Register, whose status check is a first
// request, finds the helper answering.
TEST_F(HelperUnderSystemd, RegisteringListensTheFirstRequestStartsTheHelperAndUnregisteringStopsIt) {
    ASSERT_EQ(appkit::SystemdHelperUnits().enableAndStart(), std::nullopt);
    EXPECT_EQ(unitProperty(HelperConstants::socketUnitName, "UnitFileState"), "enabled");
    EXPECT_EQ(unitProperty(HelperConstants::socketUnitName, "ActiveState"), "active");
    EXPECT_EQ(unitProperty(HelperConstants::serviceUnitName, "ActiveState"), "inactive");
    struct stat socket {};
    ASSERT_EQ(::stat(HelperConstants::socketPath, &socket), 0);
    EXPECT_TRUE(S_ISSOCK(socket.st_mode));
    EXPECT_EQ(socket.st_mode & 07777, 0666u);

    const auto ping = askAbout(0, HelperOperation::ping);
    ASSERT_TRUE(ping);
    EXPECT_EQ(ping->value("state", ""), "available") << ping->dump();
    EXPECT_EQ(ping->value("version", ""), HelperConstants::toolVersion);
    EXPECT_EQ(unitProperty(HelperConstants::serviceUnitName, "ActiveState"), "active");
    const pid_t helper = helperPid();
    ASSERT_GT(helper, 0);
    EXPECT_EQ(firstLineOf("/proc/" + std::to_string(helper) + "/attr/apparmor/current"), "quillmoor-helper (enforce)");
    // The units systemd read and the helper it started are the ones this build installed, whatever was
    // installed before (an earlier install for /usr/local, whose units systemd reads first).
    for (const char *unit : {HelperConstants::socketUnitName, HelperConstants::serviceUnitName}) {
        const std::string fragment = unitProperty(unit, "FragmentPath");
        EXPECT_TRUE(installedByThisBuild(fragment)) << unit << " was read from " << fragment;
    }
    std::error_code error;
    const std::filesystem::path running = std::filesystem::read_symlink("/proc/" + std::to_string(helper) + "/exe", error);
    EXPECT_EQ(running.string(), core::HelperClientConfiguration::defaultToolPath().toStdString());
    EXPECT_TRUE(installedByThisBuild(running.string())) << running;

    RegisteringClient client;
    ASSERT_TRUE(client.refresh());
    EXPECT_TRUE(client.state().isInstalled);
    EXPECT_TRUE(client.state().isReachable);
    ASSERT_TRUE(client.change(false)) << client.state().lastError.value_or(QString()).toStdString();
    EXPECT_EQ(unitProperty(HelperConstants::socketUnitName, "UnitFileState"), "disabled");
    EXPECT_EQ(unitProperty(HelperConstants::socketUnitName, "ActiveState"), "inactive");
    EXPECT_EQ(unitProperty(HelperConstants::serviceUnitName, "ActiveState"), "inactive");
    EXPECT_FALSE(std::filesystem::exists(HelperConstants::socketPath));
    EXPECT_FALSE(client.state().isInstalled);
    EXPECT_FALSE(client.state().isReachable);

    ASSERT_TRUE(client.change(true)) << client.state().lastError.value_or(QString()).toStdString();
    EXPECT_EQ(unitProperty(HelperConstants::socketUnitName, "UnitFileState"), "enabled");
    EXPECT_TRUE(client.state().isInstalled);
    EXPECT_TRUE(client.state().isReachable);
    EXPECT_EQ(client.state().installedVersion.value_or(QString()).toStdString(), HelperConstants::toolVersion);
    EXPECT_EQ(unitProperty(HelperConstants::serviceUnitName, "ActiveState"), "active");
}

// The unit as installed, and again with every system call its filter refuses made fatal, which the kernel then
// logs: whatever the filter would refuse the helper shows as an ended helper and a line in the kernel's log.
class HelperUnderSystemdServing : public HelperUnderSystemd, public ::testing::WithParamInterface<bool> {};

// Root and a user that polkit allows each get an answer to every kind of request about another user's process,
// whole, from one helper that then stays idle.
TEST_P(HelperUnderSystemdServing, RootAndAUserAreServedEveryRequestKindAndTheHelperThenIdles) {
    if (GetParam()) {
        std::filesystem::create_directories(kDropInFolder);
        std::ofstream(kFatalRefusals) << "[Service]\nSystemCallErrorNumber=kill\n";
        ASSERT_TRUE(systemctl({QStringLiteral("daemon-reload")}));
        ASSERT_EQ(unitProperty(HelperConstants::serviceUnitName, "DropInPaths"), kFatalRefusals);
    }
    allowClient({HelperConstants::inspectAction, HelperConstants::signalAction});
    RegisteringClient client;
    ASSERT_TRUE(client.change(true)) << client.state().lastError.value_or(QString()).toStdString();

    pid_t helper = 0;
    for (const uid_t uid : {uid_t{0}, clientUid}) {
        for (const HelperOperation operation : core::kAllHelperOperations) {
            const std::string what = "uid " + std::to_string(uid) + " " + core::helperOperationName(operation);
            SCOPED_TRACE(what);
            if (operation == HelperOperation::sendProcessSignal) {
                const auto suspended = askAbout(uid, operation, QStringLiteral("suspend"));
                ASSERT_TRUE(suspended);
                EXPECT_EQ(suspended->value("state", ""), "available") << suspended->dump();
                EXPECT_EQ(target->waitForState('T'), 'T');
                const auto resumed = askAbout(uid, operation, QStringLiteral("resume"));
                ASSERT_TRUE(resumed);
                EXPECT_EQ(resumed->value("state", ""), "available") << resumed->dump();
                EXPECT_EQ(target->waitForState('S'), 'S');
                continue;
            }
            auto answer = askAbout(uid, operation);
            // A security answer comes without its program's file facts when the helper did not have them within
            // its 2 s (or not at all when its 4 s ran out first); the work goes on for the next query, which
            // this guest, on one host thread beside other work, may need.
            if (operation == HelperOperation::querySecurity) {
                waitFor([&] {
                    if (!answer || holdsFileFacts(answer->value("signing", ""))) return true;
                    answer = askAbout(uid, operation);
                    return false;
                });
            }
            ASSERT_TRUE(answer);
            EXPECT_EQ(answer->value("state", ""), "available") << answer->dump();
            // Something came back: the target's descriptors, its listener, its thread, its command line.
            if (core::helperOperationNamesProcess(operation)) {
                EXPECT_GE(answer->value("count", 0), 1) << answer->dump();
            }
            if (operation == HelperOperation::queryArguments) {
                EXPECT_EQ(answer->value("arguments", ""), "sleep 300");
            }
            if (operation == HelperOperation::querySecurity) {
                EXPECT_NE(answer->value("signing", ""), "unknown");
            }
            // One helper served all: systemd never had to start it again.
            if (helper == 0) helper = helperPid();
            EXPECT_EQ(helperPid(), helper);
        }
    }
    ASSERT_GT(helper, 0);
    EXPECT_EQ(unitProperty(HelperConstants::serviceUnitName, "NRestarts"), "0");

    // Idle, it costs nothing: below 1 % of a core over five seconds. (A helper that waits in the kernel uses no
    // CPU however loaded the machine is.)
    const uint64_t before = cpuTimeOf(helper);
    std::this_thread::sleep_for(5s);
    const uint64_t used = cpuTimeOf(helper) - before;
    EXPECT_LT(used, 50'000'000u) << used / 1'000'000 << " ms of CPU in 5 s of idling";
    std::printf("the helper idled 5 s on %.1f ms of CPU\n", static_cast<double>(used) / 1e6);
    EXPECT_EQ(helperPid(), helper);
}

INSTANTIATE_TEST_SUITE_P(Filter, HelperUnderSystemdServing, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &fatal) {
                             return fatal.param ? std::string("RefusalsFatal") : std::string("AsInstalled");
                         });

// A user's signal is sent when a polkit rule allows it and refused when none does (the policy asks for the
// active session's administrator, and this user has neither), with the program's answer for each.
TEST_F(HelperUnderSystemd, PolkitDecidesWhetherAUsersSignalIsSent) {
    allowClient({HelperConstants::inspectAction});
    RegisteringClient client;
    ASSERT_TRUE(client.change(true)) << client.state().lastError.value_or(QString()).toStdString();

    const auto refused = askAbout(clientUid, HelperOperation::sendProcessSignal, QStringLiteral("suspend"));
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->value("state", ""), "error") << refused->dump();
    EXPECT_EQ(refused->value("message", ""), "not authorized") << refused->dump();
    EXPECT_EQ(target->state(), 'S');

    allowClient({HelperConstants::inspectAction, HelperConstants::signalAction});
    // polkitd reads its rules again on its own once they change.
    std::optional<nlohmann::json> sent;
    ASSERT_TRUE(waitFor([&] {
        sent = askAbout(clientUid, HelperOperation::sendProcessSignal, QStringLiteral("suspend"));
        return sent && sent->value("state", "") == "available";
    })) << (sent ? sent->dump() : std::string("no answer"));
    EXPECT_EQ(sent->value("message", "?"), "");
    EXPECT_EQ(target->waitForState('T'), 'T');
}

// What the filter refuses a program when refusals are fatal reaches the kernel's log, as the serving test
// expects of the helper: a unit that calls setpriority() under a filter without @resources.
TEST_F(HelperUnderSystemd, AFatalRefusalOfTheSystemCallFilterIsLogged) {
    const int status = QProcess::execute(
        QStringLiteral("systemd-run"),
        {QStringLiteral("--wait"), QStringLiteral("--quiet"), QStringLiteral("--property=SystemCallFilter=~@resources"),
         QStringLiteral("--property=SystemCallErrorNumber=kill"), QStringLiteral("/usr/bin/nice"), QStringLiteral("-n"),
         QStringLiteral("5"), QStringLiteral("/bin/true")});
    EXPECT_NE(status, 0);
    bool logged = false;
    ASSERT_TRUE(waitFor([&] {
        for (const std::string &message : log.messages()) {
            logged = logged || (message.find("type=1326") != std::string::npos && message.find("nice") != std::string::npos);
        }
        return logged;
    }, 30s));
}

}  // namespace
}  // namespace quillmoor::helpertest
