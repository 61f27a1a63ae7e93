#include "PolkitAuthorizer.h"

#include <algorithm>
#include <cerrno>
#include <memory>
#include <mutex>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/eventfd.h>
#include <unistd.h>

namespace quillmoor::helper {
namespace {

constexpr uint32_t kAllowUserInteraction = 1;
// polkit answers a check that may not ask anyone at once; this only bounds a stuck bus.
constexpr std::chrono::milliseconds kQuickAnswer{25'000};
// The bus reports its own time-out as an answer; this only bounds a wait for an answer that never comes.
constexpr auto kAnswerMargin = std::chrono::seconds(5);

constexpr const char *kPolkitService = "org.freedesktop.PolicyKit1";
constexpr const char *kAuthorityPath = "/org/freedesktop/PolicyKit1/Authority";
constexpr const char *kAuthorityInterface = "org.freedesktop.PolicyKit1.Authority";

// polkit's answer to one check, handed over from the bus thread to the connection thread that waits.
class PendingAnswer {
public:
    enum class Wait { answered, hungUp, timedOut };

    PendingAnswer() : ready_(::eventfd(0, EFD_CLOEXEC)) {}
    ~PendingAnswer() {
        if (ready_ >= 0) ::close(ready_);
    }
    PendingAnswer(const PendingAnswer &) = delete;
    PendingAnswer &operator=(const PendingAnswer &) = delete;

    bool valid() const { return ready_ >= 0; }
    // The first answer counts: a call's slot, when it ends, answers only a check nothing else answered.
    void set(AuthorizationDecision decision) {
        {
            std::lock_guard guard(lock_);
            if (decision_) return;
            decision_ = decision;
        }
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(ready_, &one, sizeof one);
    }
    AuthorizationDecision decision() const {
        std::lock_guard guard(lock_);
        return decision_.value_or(AuthorizationDecision::unavailable);
    }
    // Until the answer comes, `watchedFd` (when not -1) hangs up, or `limit` passes.
    Wait waitFor(int watchedFd, std::chrono::milliseconds limit) const {
        using Clock = std::chrono::steady_clock;
        const Clock::time_point deadline = Clock::now() + limit;
        for (;;) {
            pollfd fds[2] = {{ready_, POLLIN, 0}, {watchedFd, POLLRDHUP, 0}};
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
            const int n = ::poll(fds, watchedFd >= 0 ? 2 : 1, static_cast<int>(std::max<int64_t>(0, left.count())));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return Wait::timedOut;
            if (fds[0].revents & POLLIN) return Wait::answered;
            if (watchedFd >= 0 && (fds[1].revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL))) return Wait::hungUp;
            if (n == 0) return Wait::timedOut;
        }
    }

private:
    const int ready_;
    mutable std::mutex lock_;
    std::optional<AuthorizationDecision> decision_;
};

// What one check asks, copied out of the connection thread's records for the bus thread.
struct CheckRequest {
    uint32_t pid = 0;
    uint64_t startTime = 0;
    int32_t uid = -1;
    std::shared_ptr<const int> pidfd;  // kept open until the message holds its own copy
    std::string action;
    uint32_t flags = 0;
    std::string cancellationId;
    std::chrono::milliseconds timeout{0};
};

// polkit's reply, (bba{ss}): authorised, challenge, details. Any error (polkit's "Cancelled" among them, the
// bus's time-out, a connection lost) means no authority answered.
AuthorizationDecision decisionOf(sd_bus_message *reply) {
    if (sd_bus_message_is_method_error(reply, nullptr) || sd_bus_message_has_signature(reply, "(bba{ss})") <= 0 ||
        sd_bus_message_enter_container(reply, SD_BUS_TYPE_STRUCT, "bba{ss}") < 0) {
        return AuthorizationDecision::unavailable;
    }
    int authorized = 0;  // sd-bus reads a boolean into an int
    int challenge = 0;
    if (sd_bus_message_read(reply, "bb", &authorized, &challenge) < 0) return AuthorizationDecision::unavailable;
    if (authorized != 0) return AuthorizationDecision::authorized;
    return challenge != 0 ? AuthorizationDecision::challenge : AuthorizationDecision::denied;
}

// The call's slot holds a reference to the answer until the reply came, the bus timed the call out, or the
// connection was closed; it answers with the reply, or with `unavailable` when it ends without one.
int answerWithReply(sd_bus_message *reply, void *answer, sd_bus_error *) {
    (*static_cast<std::shared_ptr<PendingAnswer> *>(answer))->set(decisionOf(reply));
    return 0;
}

void releaseAnswer(void *answer) {
    auto *held = static_cast<std::shared_ptr<PendingAnswer> *>(answer);
    (*held)->set(AuthorizationDecision::unavailable);
    delete held;
}

// polkit's unix-process subject, (sa{sv}). polkit 121 and later build it from the pidfd, which cannot name a
// successor that reused the pid; older ones ignore the key and use pid and start time.
int appendSubject(sd_bus_message *call, const CheckRequest &check, bool withPidfd) {
    int r = sd_bus_message_open_container(call, SD_BUS_TYPE_STRUCT, "sa{sv}");
    if (r >= 0) r = sd_bus_message_append(call, "s", "unix-process");
    if (r >= 0) r = sd_bus_message_open_container(call, SD_BUS_TYPE_ARRAY, "{sv}");
    if (r >= 0) r = sd_bus_message_append(call, "{sv}", "pid", "u", check.pid);
    if (r >= 0) r = sd_bus_message_append(call, "{sv}", "start-time", "t", check.startTime);
    if (r >= 0) r = sd_bus_message_append(call, "{sv}", "uid", "i", check.uid);
    if (r >= 0 && withPidfd && check.pidfd) r = sd_bus_message_append(call, "{sv}", "pidfd", "h", *check.pidfd);
    if (r >= 0) r = sd_bus_message_close_container(call);
    if (r >= 0) r = sd_bus_message_close_container(call);
    return r;
}

// On the bus thread.
void sendCheck(sd_bus *bus, const CheckRequest &check, const std::shared_ptr<PendingAnswer> &answer) {
    if (bus == nullptr) {
        answer->set(AuthorizationDecision::unavailable);
        return;
    }
    sd_bus_message *call = nullptr;
    int r = sd_bus_message_new_method_call(bus, &call, kPolkitService, kAuthorityPath, kAuthorityInterface,
                                           "CheckAuthorization");
    if (r >= 0) r = appendSubject(call, check, sd_bus_can_send(bus, SD_BUS_TYPE_UNIX_FD) > 0);
    if (r >= 0) {
        r = sd_bus_message_append(call, "sa{ss}us", check.action.c_str(), 0u, check.flags, check.cancellationId.c_str());
    }
    auto *held = new std::shared_ptr<PendingAnswer>(answer);
    sd_bus_slot *slot = nullptr;
    if (r >= 0) {
        const auto timeoutUs = std::chrono::duration_cast<std::chrono::microseconds>(check.timeout).count();
        r = sd_bus_call_async(bus, &slot, call, answerWithReply, held, static_cast<uint64_t>(timeoutUs));
    }
    sd_bus_message_unref(call);
    if (r < 0) {
        releaseAnswer(held);
        return;
    }
    // The bus owns the slot from here on, and ends it with the call.
    sd_bus_slot_set_destroy_callback(slot, releaseAnswer);
    sd_bus_slot_set_floating(slot, 1);
    sd_bus_slot_unref(slot);
}

// On the bus thread. polkit's answer to a cancellation is of no use: none is asked for.
void sendCancel(sd_bus *bus, const std::string &cancellationId) {
    if (bus == nullptr) return;
    sd_bus_message *call = nullptr;
    int r = sd_bus_message_new_method_call(bus, &call, kPolkitService, kAuthorityPath, kAuthorityInterface,
                                           "CancelCheckAuthorization");
    if (r >= 0) r = sd_bus_message_append(call, "s", cancellationId.c_str());
    if (r >= 0) sd_bus_send(bus, call, nullptr);
    sd_bus_message_unref(call);
}

sd_bus *openSystemBus() {
    sd_bus *bus = nullptr;
    return sd_bus_open_system(&bus) >= 0 ? bus : nullptr;
}

}  // namespace

const char *authorizationDecisionName(AuthorizationDecision decision) {
    switch (decision) {
    case AuthorizationDecision::authorized: return "authorized";
    case AuthorizationDecision::denied: return "denied";
    case AuthorizationDecision::challenge: return "challenge";
    case AuthorizationDecision::unavailable: return "unavailable";
    case AuthorizationDecision::abandoned: return "abandoned";
    case AuthorizationDecision::crowded: return "crowded";
    case AuthorizationDecision::promptsFull: return "promptsFull";
    }
    return "unavailable";
}

PolkitAuthorizer::PolkitAuthorizer(int timeoutMs) : timeoutMs_(timeoutMs), bus_("polkit bus", openSystemBus) {}

AuthorizationDecision PolkitAuthorizer::check(const HelperPeer &peer, const char *actionId, bool allowInteraction,
                                              int watchedFd) {
    if (!peer.identified) {
        return AuthorizationDecision::denied;
    }
    const auto answer = std::make_shared<PendingAnswer>();
    if (!answer->valid() || !bus_.valid()) {
        return AuthorizationDecision::unavailable;
    }
    CheckRequest request;
    request.pid = static_cast<uint32_t>(peer.pid);
    request.startTime = peer.startTimeTicks;
    request.uid = static_cast<int32_t>(peer.uid);
    request.pidfd = peer.pidfd;
    request.action = actionId;
    request.flags = allowInteraction ? kAllowUserInteraction : 0u;
    // Unique among this connection's checks, as polkit requires of the ids of one caller.
    request.cancellationId = "quillmoor-helper-" + std::to_string(++checks_);
    request.timeout = allowInteraction ? std::chrono::milliseconds(timeoutMs_) : kQuickAnswer;
    const std::string cancellationId = request.cancellationId;
    const auto limit = request.timeout + kAnswerMargin;
    bus_.post([request = std::move(request), answer](sd_bus *bus) { sendCheck(bus, request, answer); });
    const PendingAnswer::Wait waited = answer->waitFor(watchedFd, limit);
    const AuthorizationDecision decision = waited == PendingAnswer::Wait::answered ? answer->decision()
                                           : waited == PendingAnswer::Wait::hungUp ? AuthorizationDecision::abandoned
                                                                                   : AuthorizationDecision::unavailable;
    if (waited != PendingAnswer::Wait::answered || decision == AuthorizationDecision::unavailable) {
        // Nobody waits for this check any more (or the bus gave up on it while polkit may still be asking the
        // user): polkit drops it and its prompt. Posted after the check, it cannot overtake it.
        bus_.post([cancellationId](sd_bus *bus) { sendCancel(bus, cancellationId); });
    }
    return decision;
}

}  // namespace quillmoor::helper
