// One accepted connection as its serving thread, the service and the slot table see it. Its phase says
// what the helper is doing for it: waiting for a request, answering one before any work (authorising,
// pinging), or working. The slot table may close it to make room for another user only while no work
// runs for it; the service starts work only if it was not closed meanwhile and the client is still there.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>

namespace quillmoor::helper {

class HelperConnection {
public:
    enum class Phase : uint8_t { idle, answering, working, closed };

    HelperConnection(int fd, std::optional<uint32_t> uid) : fd_(fd), uid_(uid) {}

    int fd() const { return fd_; }
    std::optional<uint32_t> uid() const { return uid_; }
    Phase phase() const { return phase_.load(); }

    // Serving thread: moves to `next` unless the connection was closed for someone else (false then).
    bool enter(Phase next);
    // Whether the request's answer can still reach its client: not closed here, and the client's end of
    // the socket not hung up.
    bool clientStillThere() const;
    // Slot table: closes the connection unless work runs for it (false then). An answering connection
    // is closed only when `evenAnswering`. The serving thread notices at its next step.
    bool closeForOthers(bool evenAnswering);
    // Serving thread: a request was answered; the connection is now only kept open by its client.
    void markServed() { served_.store(true); }
    bool served() const { return served_.load(); }

    // Set from the request, before the service answers it: whether the client asked to hear about a
    // wait for authentication, and the notice the service sends then (one frame, serving thread only).
    bool announceAuthorization = false;
    void announceAuthorizationWait(std::chrono::milliseconds wait) const;

private:
    const int fd_;
    const std::optional<uint32_t> uid_;
    std::atomic<Phase> phase_{Phase::idle};
    std::atomic<bool> served_{false};
};

}  // namespace quillmoor::helper
