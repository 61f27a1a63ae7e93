// The helper's listening socket, accepted from in queue order, each connection with its client's end as
// the listener's queue named it. The kernel makes a connection's server end in the client's network
// namespace, out of this program's sight when the client has a namespace of its own; the listener lies in
// this program's, and its queue names every waiting client's end, whatever namespace the client is in.
// The queue is read once for all the connections it lists, which are then accepted one by one: accept()
// takes them in that order, and those that come meanwhile queue behind them. The kernel names the whole
// queue in one answer or none of it, twice the helper's backlog at most: while a reading fails (more wait,
// or the listener lies in another namespace), the connections are accepted unnamed, and the queue is read
// again only after as many accepts as a reading could have named.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

namespace quillmoor::helper {

// How the listener's queue is read: from the kernel's socket table, or from a script in tests.
class QueueLister {
public:
    virtual ~QueueLister() = default;
    // The clients' ends of the connections waiting on `listenFd`, in the order accept() takes them; 0, or
    // an errno when the queue could not be read (ENOBUFS: `out` holds its head only).
    virtual int list(int listenFd, std::vector<uint64_t> &out) = 0;
    // The most one reading can name: past that many waiting, a reading fails.
    virtual uint32_t mostListed() const = 0;
};

// The listener's queue as the kernel's socket table (sock_diag) names it.
std::unique_ptr<QueueLister> kernelQueueLister();

class ListenerQueue {
public:
    // `nameClients`: whether the queue is read at all; a helper that has each peer's pidfd from its
    // socket needs no client's end.
    ListenerQueue(int listenFd, bool nameClients);
    // Read through `lister`, which outlives this queue.
    ListenerQueue(int listenFd, QueueLister &lister);
    ~ListenerQueue();
    ListenerQueue(const ListenerQueue &) = delete;
    ListenerQueue &operator=(const ListenerQueue &) = delete;

    struct Accepted {
        int fd = -1;    // the connection; -1 when accept() failed
        int error = 0;  // accept()'s errno then
        // The client's end of the connection, as a socket inode; 0 when the client had closed it. Nothing
        // when the queue was not read, or could not be (more waited than the kernel names at once, or the
        // listener lies in another namespace): then only a connection made in this program's namespace
        // can be followed.
        std::optional<uint64_t> clientEnd;
    };

    // Waits for a connection and accepts it. The listener may be one that does not block, as systemd
    // hands it over: the wait is in poll() then.
    Accepted next();

private:
    // Whether the queue is to be read before the next accept.
    bool readingDue() const;

    int listenFd_;
    std::unique_ptr<QueueLister> ownLister_;
    QueueLister *lister_ = nullptr;  // null when the queue is not read
    std::deque<uint64_t> listed_;    // listed and not yet accepted, in queue order
    // Accepts left before the queue is read again, after a reading that failed.
    uint32_t unnamedLeft_ = 0;
    std::vector<uint64_t> buffer_;
};

}  // namespace quillmoor::helper
