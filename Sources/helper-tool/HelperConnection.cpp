#include "HelperConnection.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include "ConnectionSlots.h"
#include "Helper/HelperConstants.h"
#include "Helper/HelperFrameIO.h"
#include "Helper/HelperReply.h"

namespace quillmoor::helper {

bool HelperConnection::enter(Phase next) {
    Phase current = phase_.load();
    while (current != Phase::closed) {
        if (phase_.compare_exchange_weak(current, next)) return true;
    }
    return false;
}

bool HelperConnection::clientStillThere() const {
    if (phase_.load() == Phase::closed) return false;
    // A client that closed its socket leaves it hung up; bytes it sent ahead do not matter here.
    pollfd p{fd_, POLLIN | POLLRDHUP, 0};
    if (::poll(&p, 1, 0) < 0) return false;
    return (p.revents & (POLLHUP | POLLERR | POLLNVAL)) == 0;
}

bool HelperConnection::requestQueued() const {
    using core::HelperFrameIO;
    unsigned char prefix[HelperFrameIO::prefixBytes] = {};
    if (::recv(fd_, prefix, sizeof prefix, MSG_PEEK | MSG_DONTWAIT) != static_cast<ssize_t>(sizeof prefix)) return false;
    const uint32_t length = (uint32_t{prefix[0]} << 24) | (uint32_t{prefix[1]} << 16) | (uint32_t{prefix[2]} << 8) | prefix[3];
    int queued = 0;
    if (length > core::HelperConstants::maxRequestBytes || ::ioctl(fd_, FIONREAD, &queued) != 0) return false;
    return static_cast<uint64_t>(queued) >= HelperFrameIO::prefixBytes + uint64_t{length};
}

HelperConnection::PromptStart HelperConnection::beginPrompt() {
    if (table_ != nullptr) return table_->beginPrompt(*this);
    return enter(Phase::prompting) ? PromptStart::started : PromptStart::closed;
}

bool HelperConnection::closeForOthers(Phases closable) {
    Phase current = phase_.load();
    for (;;) {
        if (current == Phase::working || current == Phase::closed) return false;
        if (!closable.contains(current)) return false;
        if (phase_.compare_exchange_weak(current, Phase::closed)) break;
    }
    // Waiting for a request, nothing here writes to it: its client is told it was turned away, as a newcomer
    // is, so that it connects again rather than take the close for a failure. One try, without waiting: the
    // slot table's lock is held.
    if (current == Phase::idle) {
        const std::string busy = core::HelperFrameIO::encode(ConnectionSlots::answerTo(ConnectionSlots::Refusal::full).encode());
        (void)!::send(fd_, busy.data(), busy.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    }
    // Wakes the serving thread's read; the descriptor itself stays its to close.
    ::shutdown(fd_, SHUT_RDWR);
    return true;
}

void HelperConnection::announceAuthorizationWait(std::chrono::milliseconds wait) const {
    if (!announceAuthorization) return;
    core::HelperFrameIO::write(fd_, core::HelperAuthorizationNotice{wait.count()}.encode(),
                               std::chrono::milliseconds(core::HelperConstants::writeTimeoutMs));
}

}  // namespace quillmoor::helper
