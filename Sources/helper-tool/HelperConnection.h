// One accepted connection as its serving thread, the service and the slot table see it. Its phase says
// what the helper is doing for it: waiting for a request, answering one before any work (authorising,
// pinging), waiting while the user is asked to authenticate (prompting), or working. The slot table may
// close it to make room for another user only while no work runs for it and no prompt waits for it (unless
// its client left); the service starts work only if it was not closed meanwhile and the client is still there.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <optional>

namespace quillmoor::helper {

class ConnectionSlots;

class HelperConnection {
public:
    enum class Phase : uint8_t { idle, answering, prompting, working, closed };
    // Whether a prompt could begin, and if not, why.
    enum class PromptStart { started, userWaits, allWaiting, closed };
    // A set of phases, written as a braced list.
    class Phases {
    public:
        constexpr Phases(std::initializer_list<Phase> phases) {
            for (const Phase phase : phases) bits_ |= static_cast<uint8_t>(1u << static_cast<unsigned>(phase));
        }
        constexpr bool contains(Phase phase) const { return ((bits_ >> static_cast<unsigned>(phase)) & 1u) != 0; }

    private:
        uint8_t bits_ = 0;
    };

    // `user` is whom the peer counts as for the per-user limits (LoginUser; nothing: a peer that cannot be
    // told apart from others). `table`, when given, is the slot table the connection holds a slot of; it
    // decides on prompts.
    HelperConnection(int fd, std::optional<uint32_t> user, ConnectionSlots *table = nullptr, uint64_t order = 0)
        : fd_(fd), user_(user), table_(table), order_(order) {}

    int fd() const { return fd_; }
    std::optional<uint32_t> user() const { return user_; }
    Phase phase() const { return phase_.load(); }
    // When the connection came: lower is earlier.
    uint64_t order() const { return order_; }
    // Whether it holds a slot of the table; one let in without, to say what it wants, does not yet.
    bool seated() const { return seated_.load(); }

    // Serving thread: moves to `next` unless the connection was closed for someone else (false then).
    bool enter(Phase next);
    // Serving thread, while answering: the user is about to be asked to authenticate. Unless started,
    // the connection stays answering.
    PromptStart beginPrompt();
    // Serving thread: the prompt is over, answered or not (the connection answers again, if not closed).
    void endPrompt() { enter(Phase::answering); }
    // Whether the request's answer can still reach its client: not closed here, and the client's end of
    // the socket not hung up.
    bool clientStillThere() const;
    // Whether a whole request frame waits in the socket, not yet read: sent, though not yet answered.
    bool requestQueued() const;
    // Slot table: closes the connection if its phase is one of `closable` (work is never among them);
    // false otherwise. The serving thread notices at its next step, or at once while it waits for polkit.
    // One closed while it waited for a request has its client told it is busy first.
    bool closeForOthers(Phases closable);
    // Serving thread: a request was answered; the connection is now only kept open by its client.
    void markServed() { served_.store(true); }
    bool served() const { return served_.load(); }

    // Set from the request, before the service answers it: whether the client asked to hear about a
    // wait for authentication, and the notice the service sends then (one frame, serving thread only).
    bool announceAuthorization = false;
    void announceAuthorizationWait(std::chrono::milliseconds wait) const;

private:
    const int fd_;
    const std::optional<uint32_t> user_;
    ConnectionSlots *const table_;
    const uint64_t order_;
    std::atomic<Phase> phase_{Phase::idle};
    std::atomic<bool> served_{false};
    std::atomic<bool> seated_{false};

    friend class ConnectionSlots;
};

}  // namespace quillmoor::helper
