#include "ListenerQueue.h"

#include <algorithm>
#include <cerrno>
#include <poll.h>
#include <sys/socket.h>

#include "qlm/qlm_control.h"

namespace quillmoor::helper {
namespace {

class KernelQueueLister final : public QueueLister {
public:
    int list(int listenFd, std::vector<uint64_t> &out) override {
        out.resize(kCapacity);
        uint32_t waiting = 0;
        const int32_t err = qlm_unix_waiting_clients(listenFd, out.data(), kCapacity, &waiting);
        out.resize(err == 0 || err == ENOBUFS ? std::min(waiting, kCapacity) : 0);
        return err;
    }
    // Past 1,957 waiting the kernel names the queue in a dump's answer of 32 KB: 8,101 names on Linux 6.1
    // as on 6.18 (EMSGSIZE past that), twice what the helper's backlog lets wait. A figure too small only
    // has the queue read again sooner.
    uint32_t mostListed() const override { return 8101; }

private:
    static constexpr uint32_t kCapacity = 8192;
};

// Waits until a connection waits on `listenFd` (or the listener fails, which accept() then says).
void awaitConnection(int listenFd) {
    pollfd p{listenFd, POLLIN, 0};
    while (::poll(&p, 1, -1) < 0 && errno == EINTR) {
    }
}

}  // namespace

std::unique_ptr<QueueLister> kernelQueueLister() { return std::make_unique<KernelQueueLister>(); }

ListenerQueue::ListenerQueue(int listenFd, bool nameClients)
    : listenFd_(listenFd), ownLister_(nameClients ? kernelQueueLister() : nullptr),
      lister_(ownLister_.get()) {}

ListenerQueue::ListenerQueue(int listenFd, QueueLister &lister) : listenFd_(listenFd), lister_(&lister) {}

ListenerQueue::~ListenerQueue() = default;

bool ListenerQueue::readingDue() const {
    // Read again only once what was named has been taken; after a reading that failed, only once as many
    // have been taken as a reading names: until then more wait than that, and a reading that fails costs
    // more than the accept it comes before.
    return lister_ != nullptr && listed_.empty() && unnamedLeft_ == 0;
}

ListenerQueue::Accepted ListenerQueue::next() {
    for (;;) {
        if (readingDue()) {
            awaitConnection(listenFd_);
            const int err = lister_->list(listenFd_, buffer_);
            if (err == 0 || err == ENOBUFS) {
                listed_.assign(buffer_.begin(), buffer_.end());
            } else {
                unnamedLeft_ = lister_->mostListed();
            }
        }
        Accepted accepted;
        accepted.fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (accepted.fd >= 0) {
            if (!listed_.empty()) {
                accepted.clientEnd = listed_.front();
                listed_.pop_front();
            } else if (unnamedLeft_ > 0) {
                --unnamedLeft_;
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
        if (accepted.error != EAGAIN && accepted.error != EWOULDBLOCK) return accepted;
        // Nothing to take: the listener does not block (a unit with NonBlocking=yes hands it over so). This
        // descriptor shares systemd's open file, whose flags are not ours to change: wait for a connection
        // here (before the reading, where one is due), never in a loop of accept().
        if (!readingDue()) awaitConnection(listenFd_);
    }
}

}  // namespace quillmoor::helper
