// A signal the client was told failed is never sent afterwards, against the real helper: the client
// waits for as long as the user takes to authenticate (so it reports what really happened), a client
// that gave up gets nothing done for it, and a worker that wakes after its request was answered as
// timed out sends nothing.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "BecomeUid.h"
#include "Control/ProcessControlCodec.h"
#include "Helper/HelperConstants.h"
#include "Helper/HelperExchange.h"
#include "HelperTestSupport.h"
#include "TestPaths.h"

namespace quillmoor::helpertest {
namespace {

using namespace std::chrono_literals;
using core::HelperOperation;
using core::HelperProtocolErrorCode;
using core::ProcessControlOutcome;

constexpr uid_t kNobody = 65534;
const QString kSignal = QString::fromLatin1(core::HelperConstants::signalAction);

// What a client of another uid saw: whether the helper told it the user was being asked, and the outcome
// (or why there was none).
struct ClientView {
    bool toldOfAuthorization = false;
    std::optional<ProcessControlOutcome::Kind> outcome;
    std::string failure;
};

// The client's process, which stays alive (as the application does after a failed call) until the end
// of the scope.
class ClientProcess {
public:
    ~ClientProcess() {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }
    pid_t pid = -1;
};

// One signal request through the application's exchange, from a child process running as `uid`, which
// gives up after `timeout` unless told that the user is being asked. `announce`: the client asks to be told.
std::optional<ClientView> signalAsUid(uid_t uid, const std::string &socketPath, const core::ProcessIdentity &target,
                                      int64_t signal, std::chrono::milliseconds timeout, bool announce,
                                      ClientProcess &process) {
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) return std::nullopt;
    core::HelperRequest request = requestFor(HelperOperation::sendProcessSignal, target.pid, target.startTimeTicks, signal);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeFds[0]);
        if (!testing::becomeUid(uid)) ::_exit(2);
        bool told = false;
        core::HelperExchangeOptions options;
        if (announce) options.authorizing = [&] { told = true; };
        const core::HelperExchangeResult result = core::HelperExchange::run(socketPath, request, timeout, options);
        std::string out(1, told ? '1' : '0');
        if (result.reply && result.reply->result) {
            const auto outcome = core::ProcessControlCodec::decodeObject(*result.reply->result);
            out += outcome ? "k" + std::to_string(static_cast<int>(outcome->kind())) : std::string("x");
        } else {
            out += "f" + (result.reply && result.reply->error ? result.reply->error->message : result.failure).toStdString();
        }
        if (::write(pipeFds[1], out.data(), out.size()) != static_cast<ssize_t>(out.size())) ::_exit(3);
        ::close(pipeFds[1]);
        for (;;) ::pause();
    }
    process.pid = child;
    ::close(pipeFds[1]);
    std::string bytes;
    char buffer[512];
    for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof(buffer))) > 0;) bytes.append(buffer, static_cast<std::size_t>(n));
    ::close(pipeFds[0]);
    if (bytes.size() < 2) return std::nullopt;
    ClientView view;
    view.toldOfAuthorization = bytes[0] == '1';
    if (bytes[1] == 'k') {
        view.outcome = static_cast<ProcessControlOutcome::Kind>(std::stoi(bytes.substr(2)));
    } else {
        view.failure = bytes.substr(2);
    }
    return view;
}

QString signalLinePrefix(int64_t signal, pid_t pid) { return QStringLiteral("signal=%1 pid=%2 ").arg(signal).arg(pid); }

class HelperLateActions : public ::testing::Test {
protected:
    void SetUp() override {
        if (::geteuid() != 0) GTEST_SKIP() << "peers of another uid need root to create";
    }
};

// The person at the prompt takes longer than the client would wait for an ordinary answer: the fake
// authority starts its delay after the request was sent, so with a delay at least the client's time-out,
// that time-out has passed for certain when the answer comes, however slow the machine. The time-out itself
// is long enough that the helper's notice of the prompt reaches the client first even on a loaded machine.
constexpr auto kClientTimeOut = 8000ms;
constexpr auto kPromptDelay = kClientTimeOut;

// The real helper asking a fake authority that makes the user authenticate for every signal, with a root
// process to signal.
class HelperLateActionsAskingTheUser : public HelperLateActions {
protected:
    void SetUp() override {
        HelperLateActions::SetUp();
        if (IsSkipped()) return;
        if (!std::filesystem::exists("/usr/bin/dbus-daemon")) GTEST_SKIP() << "dbus-daemon is not installed";
        polkit.emplace();
        ASSERT_TRUE(polkit->ready());
        polkit->answer(kSignal, FakePolkit::Answer::yesOnceAsked);
        polkit->setPromptDelay(kPromptDelay);
        helper.emplace(std::vector<std::string>{"DBUS_SYSTEM_BUS_ADDRESS=" + polkit->address()});
        ASSERT_TRUE(roundTrip(helper->socketPath(), requestFor(HelperOperation::ping, 0, 0)));
    }
    std::optional<FakePolkit> polkit;
    std::optional<HelperProcess> helper;
    SleepingChild target;
};

TEST_F(HelperLateActionsAskingTheUser, TheClientWaitsWhileTheUserAuthenticatesAndReportsTheRealOutcome) {

    ClientProcess process;
    const auto view = signalAsUid(kNobody, helper->socketPath(), target.identity(), 2, kClientTimeOut, true, process);
    ASSERT_TRUE(view);
    EXPECT_TRUE(view->toldOfAuthorization);
    EXPECT_EQ(view->outcome, ProcessControlOutcome::Kind::success) << view->failure;
    EXPECT_EQ(target.waitForState('T'), 'T');
    // First asked whether it would agree without a prompt, then allowed to prompt.
    const auto calls = polkit->calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].flags, 0u);
    EXPECT_EQ(calls[1].flags, 1u);
}

TEST_F(HelperLateActionsAskingTheUser, AClientThatGaveUpDuringAuthenticationGetsNothingDone) {
    // The person at the prompt has not answered when the client gives up, however late the helper sees it
    // leave: the authority answers nothing until the check is withdrawn.
    polkit->answer(kSignal, FakePolkit::Answer::neverOnceAsked);

    // A client that does not ask to be told (as older ones did) gives up at its own time-out.
    ClientProcess process;
    const auto view = signalAsUid(kNobody, helper->socketPath(), target.identity(), 2, kClientTimeOut, false, process);
    ASSERT_TRUE(view);
    EXPECT_FALSE(view->outcome);
    EXPECT_FALSE(view->toldOfAuthorization);
    // The helper finds the client's connection closed while the user is still asked, and does nothing,
    // though the client's process lives on.
    const auto line = waitForLogLine(helper->socketPath(), [&](const QString &message) {
        return message.contains(QStringLiteral("not carried out")) || message.startsWith(signalLinePrefix(2, target.pid()));
    });
    ASSERT_TRUE(line);
    EXPECT_TRUE(line->startsWith(QStringLiteral("sendProcessSignal pid=%1 from uid=%2 ").arg(target.pid()).arg(kNobody)))
        << line->toStdString();
    EXPECT_TRUE(line->endsWith(QStringLiteral("not carried out: its client left during authorisation"))) << line->toStdString();
    EXPECT_EQ(target.state(), 'S');
    // Its prompt was withdrawn as it left, not left for the user to answer; the withdrawal travels over
    // the bus apart from the log line.
    const auto calls = polkit->calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_TRUE(eventually([&] { return !polkit->cancellations().empty(); }));
    EXPECT_EQ(polkit->cancellations(), std::vector<QString>{calls[1].cancellationId});
}

TEST_F(HelperLateActions, ASignalAnsweredAsTimedOutIsNotSentWhenItsWorkerWakes) {
    // The test variant opens this FIFO first in every worker: the open blocks, as a read of /proc does
    // behind a file system that does not answer, until the test opens it for writing.
    OpenTempDir dir;
    const std::string fifo = dir.path() + "/never-answers";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    HelperProcess helper({"QLM_HELPER_TEST_STALL_FIFO=" + fifo}, quillmoor::testing::helperTestbuildBinary());
    SleepingChild target;
    ASSERT_TRUE(roundTrip(helper.socketPath(), requestFor(HelperOperation::ping, 0, 0)));

    const auto stop = roundTrip(helper.socketPath(),
                                requestFor(HelperOperation::sendProcessSignal, target.pid(), target.startTime(), 2));
    ASSERT_TRUE(stop && stop->error);
    EXPECT_EQ(stop->error->code, HelperProtocolErrorCode::timedOut);

    const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    const auto line = waitForLogLine(helper.socketPath(), [&](const QString &message) {
        return message.startsWith(signalLinePrefix(2, target.pid()));
    });
    ::close(writer);
    ASSERT_TRUE(line);
    EXPECT_EQ(*line, QStringLiteral("signal=2 pid=%1 ticks=%2 uid=0 \u2192 failed(0: %3)")
                         .arg(target.pid())
                         .arg(target.startTime())
                         .arg(core::ProcessControlCodec::withdrawnMessage()));
    EXPECT_EQ(target.state(), 'S');
}

}  // namespace
}  // namespace quillmoor::helpertest
