// What the helper tests share: the real helper started on a socket the test created, a client that
// speaks the framed protocol (also as another uid), child processes to act on, and a private bus
// with a fake polkit authority.
#pragma once

#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

#include "Helper/HelperLog.h"
#include "Helper/HelperQueryCodec.h"
#include "Helper/HelperReply.h"
#include "Helper/HelperRequest.h"
#include "Model/ProcessIdentity.h"
#include "PrivateDbusDaemon.h"
#include "SdBusThread.h"
#include "TestPaths.h"

namespace quillmoor::helpertest {

// A folder that other users may enter, removed at the end of its scope.
class OpenTempDir {
public:
    OpenTempDir();
    ~OpenTempDir();
    const std::string &path() const { return path_; }

private:
    std::string path_;
};

// The helper binary, handed a listening socket as systemd would hand it (LISTEN_FDS/LISTEN_PID), one that does
// not block, as systemd hands it to a unit with NonBlocking=yes: the harder case for a helper that must rest.
// In a sanitizer build the helper writes its reports to files of this object's, and each report fails the
// test that started it once the helper is ended.
class HelperProcess {
public:
    // Where the helper's mounts are: the test's own, or a private copy, as systemd gives the helper's unit.
    enum class Mounts { shared, own };
    // Which network namespace the listening socket lies in: the helper's, or one of its own, where the
    // helper cannot read its queue (the test must be root; no helper is started, and pid() is -1, where
    // none can be made). Clients reach it by its path either way.
    enum class ListenerNetwork { helpers, own };

    // `uid`: the helper runs as that user instead of the test's (the test must be root).
    explicit HelperProcess(std::vector<std::string> environment = {},
                           const char *binary = quillmoor::testing::helperBinary(),
                           std::optional<uid_t> uid = std::nullopt);
    // The test must be root to give it mounts of its own.
    HelperProcess(std::vector<std::string> environment, const char *binary, Mounts mounts);
    // The helper is started only after `beforeStart` ran with the socket's path: the connections it makes
    // wait to be accepted until then.
    HelperProcess(std::vector<std::string> environment, const char *binary,
                  const std::function<void(const std::string &socketPath)> &beforeStart);
    HelperProcess(std::vector<std::string> environment, const char *binary, ListenerNetwork network);
    ~HelperProcess();
    HelperProcess(const HelperProcess &) = delete;
    HelperProcess &operator=(const HelperProcess &) = delete;

    const std::string &socketPath() const { return socketPath_; }
    pid_t pid() const { return pid_; }
    bool alive() const;
    // What the helper's sanitizer has reported so far; empty when nothing.
    std::string sanitizerReports() const;

private:
    void start(std::vector<std::string> environment, const char *binary, std::optional<uid_t> uid,
               const std::function<void(const std::string &)> &beforeStart, Mounts mounts = Mounts::shared,
               ListenerNetwork network = ListenerNetwork::helpers);

    OpenTempDir dir_;
    std::string socketPath_;
    std::string reportsDir_;
    pid_t pid_ = -1;
};

int connectTo(const std::string &socketPath);
// One request on a new connection; nothing when no reply frame came back within ten seconds.
std::optional<core::HelperReply> roundTrip(const std::string &socketPath, const core::HelperRequest &request);
std::optional<core::HelperReply> exchangeBytes(int fd, const std::string &payload);
// The same, from a child process running as `uid` (the test must be root); the reply's payload.
std::optional<core::HelperReply> roundTripAsUid(uid_t uid, const std::string &socketPath,
                                               const core::HelperRequest &request, pid_t *clientPid = nullptr);

// Connections that a child process running as `uid` opens and keeps open; each sends one ping first, or
// `request`. With `userNamespace`, the child joins that user namespace first and `uid` is one of its
// uids (SubordinateIds). The test must be root. The child is killed (and its connections closed) at the end of the
// scope. A request that asks to hear of a wait for authentication (`announceAuthorization`) is `waiting`
// once that notice came; the connection then stays open with the request unanswered.
class HeldConnections {
public:
    enum class Outcome : char { served = 'o', busy = 'b', waiting = 'w', other = 'x' };

    HeldConnections(uid_t uid, const std::string &socketPath, int count);
    HeldConnections(uid_t uid, const std::string &socketPath, int count, const core::HelperRequest &request,
                    int userNamespace = -1);
    ~HeldConnections();
    HeldConnections(const HeldConnections &) = delete;
    HeldConnections &operator=(const HeldConnections &) = delete;

    const std::vector<Outcome> &outcomes() const { return outcomes_; }
    int count(Outcome outcome) const;

private:
    pid_t pid_ = -1;
    std::vector<Outcome> outcomes_;
};

// Child processes, one per uid, that each keep one connection to the helper and open another as soon as
// the helper closes theirs, until the end of the scope. With `request`, each connection sends it once and
// then only listens; without, it never sends a byte. The test must be root.
class Crowd {
public:
    Crowd(const std::vector<uid_t> &uids, const std::string &socketPath,
          const std::optional<core::HelperRequest> &request = std::nullopt);
    ~Crowd();
    Crowd(const Crowd &) = delete;
    Crowd &operator=(const Crowd &) = delete;

    // Connections the crowd has opened so far, in all.
    uint64_t opened() const;
    // Of those, the ones the helper closed after answering that it was busy: turned away, or closed to
    // make room for a newcomer.
    uint64_t toldBusy() const;

private:
    struct Counts;
    std::vector<pid_t> children_;
    Counts *counts_ = nullptr;  // in memory the children share
};

// One request from a child process running as `uid` (the test must be root), whose frames the test reads
// when it likes: as a person at a prompt does, the client waits for its answer as long as it takes.
class PendingRequest {
public:
    PendingRequest(uid_t uid, const std::string &socketPath, const core::HelperRequest &request);
    ~PendingRequest();
    PendingRequest(const PendingRequest &) = delete;
    PendingRequest &operator=(const PendingRequest &) = delete;

    // Whether the next frame the helper sent is its notice that the request waits for authentication.
    bool waitsForAuthentication();
    // The next frame as a reply; nothing when the helper closed the connection without one.
    std::optional<core::HelperReply> reply();
    // Whether a frame has come (or the helper has closed the connection), without reading it.
    bool answered() const;

private:
    pid_t pid_ = -1;
    int frames_ = -1;  // the child hands on each frame it gets
};

// /bin/sleep, optionally as another uid, asleep once constructed; killed and reaped at the end of its scope.
class SleepingChild {
public:
    explicit SleepingChild(std::optional<uid_t> uid = std::nullopt);
    ~SleepingChild();
    pid_t pid() const { return pid_; }
    uint64_t startTime() const;  // clock ticks since boot
    core::ProcessIdentity identity() const;
    char state() const;
    // The state letter once it is `wanted`, or the last one seen after five seconds.
    char waitForState(char wanted) const;
    int reap();
    // Killed and left unreaped: a zombie until the end of the scope. Its state letter, 'Z' once it is one.
    char makeZombie();

private:
    pid_t pid_ = -1;
};

// The start time in clock ticks since boot, as requests carry it; 0 when the process is gone.
uint64_t startTimeOf(pid_t pid);
core::ProcessIdentity identityOf(pid_t pid);

// Root's security query of `pid` (with its current start time); nothing when no reply decodes.
std::optional<core::HelperQueryCodec::Security> securityOf(const std::string &socketPath, pid_t pid);
// The signing status an answer gives its program: "signed" or "unsigned" once the program's file facts are in,
// "unknown" when they were not had in time; "no answer" when none came.
std::string signingStatusOf(const std::optional<core::HelperQueryCodec::Security> &answer);
bool holdsFileFacts(const std::string &signingStatus);
// Root's security query of `pid`, asked again until `settled` holds for the signing status it gives; the last
// answer. A query that does not have the file facts within its 2 s answers without them while the work goes
// on for the next one, and on a slow machine the request's 4 s may run out first, leaving no answer. The
// bound (a minute) is only for a helper that never gets there.
std::optional<core::HelperQueryCodec::Security> settledSecurityOf(
    const std::string &socketPath, pid_t pid, const std::function<bool(const std::string &)> &settled = holdsFileFacts);

// The helper's log as root fetches it; empty when it does not answer.
std::vector<core::HelperLog::Entry> helperLog(const std::string &socketPath);
// The first log message that `wanted` accepts, once the helper has logged one (asked again every tenth of a
// second, for half a minute at most: a bound for a helper that never logs it, not a pace).
// Whether `done` holds within a generous bound (only a bound for a helper that never gets there).
bool eventually(const std::function<bool()> &done);

std::optional<QString> waitForLogLine(const std::string &socketPath, const std::function<bool(const QString &)> &wanted);

// `startTime` in clock ticks since boot.
core::HelperRequest requestFor(core::HelperOperation operation, pid_t pid, uint64_t startTime, int64_t signal = 0);

// A dbus-daemon of its own with a fake org.freedesktop.PolicyKit1 authority on it, served from a thread of
// its own that alone touches its connection.
class FakePolkit {
public:
    // `yesOnceAsked`: a challenge to a check that may not ask the user; a yes to one that may, sent after
    // the prompt delay, as a person typing a password would take. `neverOnceAsked`: the same challenge,
    // and a check that may ask waits for an agent that never answers, until it is cancelled.
    enum class Answer { yes, no, challenge, yesOnceAsked, neverOnceAsked };
    struct Call {
        QString subjectKind;
        uint32_t pid = 0;
        uint64_t startTime = 0;
        int32_t uid = -1;
        int32_t pidfdPid = 0;  // the pid a passed pidfd names; 0 when none was passed
        QString action;
        uint32_t flags = 0;
        QString cancellationId;
    };

    // `busSocket`: its bus listens there (see PrivateDbusDaemon).
    explicit FakePolkit(std::string busSocket = {});
    ~FakePolkit();
    bool ready() const { return ready_; }
    const std::string &address() const { return bus_.address(); }
    void answer(const QString &action, Answer answer);
    // For `uid` alone, ahead of the answer for everyone: what polkit keeps or asks of one user.
    void answerUid(int32_t uid, const QString &action, Answer answer);
    void setPromptDelay(std::chrono::milliseconds delay);
    // Whether CancelCheckAuthorization ends a waiting check (with polkit's "Cancelled" error); a polkit
    // that is stuck does not.
    void setHonourCancellation(bool honour);
    std::vector<Call> calls() const;
    // Checks waiting for an answer that never comes, and the cancellations asked for so far.
    int waitingChecks() const;
    std::vector<QString> cancellations() const;
    // The person at the prompt answers after all: the checks of `uid` that wait are answered yes or no.
    // How many there were.
    int answerWaiting(int32_t uid, bool yes);

private:
    class Authority;
    testing::PrivateDbusDaemon bus_;
    std::unique_ptr<Authority> authority_;  // what the bus thread answers from, and records
    std::unique_ptr<helper::SdBusThread> thread_;
    bool ready_ = false;
};

}  // namespace quillmoor::helpertest
