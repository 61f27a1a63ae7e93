#include "HelperConnection.h"

#include <poll.h>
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

bool HelperConnection::beginPrompt() {
    return table_ == nullptr ? enter(Phase::prompting) : table_->beginPrompt(*this);
}

bool HelperConnection::closeForOthers(Phases closable) {
    Phase current = phase_.load();
    for (;;) {
        if (current == Phase::working || current == Phase::closed) return false;
        if (!closable.contains(current)) return false;
        if (phase_.compare_exchange_weak(current, Phase::closed)) break;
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
