#include "ListenerQueue.h"

#include <algorithm>
#include <cerrno>
#include <poll.h>
#include <sys/socket.h>

#include "qlm/qlm_control.h"

namespace quillmoor::helper {
namespace {

// The kernel lists about a thousand waiting connections at most in one answer.
constexpr uint32_t kMostListed = 4096;

}  // namespace

ListenerQueue::Accepted ListenerQueue::next() {
    for (;;) {
        if (nameClients_ && listed_.empty()) {
            pollfd p{listenFd_, POLLIN, 0};
            while (::poll(&p, 1, -1) < 0 && errno == EINTR) {
            }
            buffer_.resize(kMostListed);
            uint32_t waiting = 0;
            const int32_t err = qlm_unix_waiting_clients(listenFd_, buffer_.data(), kMostListed, &waiting);
            if (err == 0 || err == ENOBUFS) {
                listed_.assign(buffer_.begin(), buffer_.begin() + std::min(waiting, kMostListed));
            }
        }
        Accepted accepted;
        accepted.fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (accepted.fd >= 0) {
            if (!listed_.empty()) {
                accepted.clientEnd = listed_.front();
                listed_.pop_front();
            }
            return accepted;
        }
        accepted.error = errno;
        // What waited is still there after an interrupted or starved accept(); after any other failure
        // the list no longer says what accept() takes next.
        if (accepted.error != EINTR && accepted.error != EMFILE && accepted.error != ENFILE &&
            accepted.error != ENOBUFS && accepted.error != ENOMEM) {
            listed_.clear();
        }
        // A listener that does not block had nothing to take after all: wait again.
        if (accepted.error != EAGAIN && accepted.error != EWOULDBLOCK) return accepted;
    }
}

}  // namespace quillmoor::helper
