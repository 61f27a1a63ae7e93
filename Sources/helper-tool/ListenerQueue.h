// The helper's listening socket, accepted from in queue order, each connection with its client's end as
// the listener's queue named it. The kernel makes a connection's server end in the client's network
// namespace, out of this program's sight when the client has a namespace of its own; the listener lies in
// this program's, and its queue names every waiting client's end, whatever namespace the client is in.
// The queue is read once for all the connections it lists, which are then accepted one by one: accept()
// takes them in that order, and those that come meanwhile queue behind them.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

namespace quillmoor::helper {

class ListenerQueue {
public:
    // `nameClients`: whether the queue is read at all; a helper that has each peer's pidfd from its
    // socket needs no client's end.
    ListenerQueue(int listenFd, bool nameClients) : listenFd_(listenFd), nameClients_(nameClients) {}

    struct Accepted {
        int fd = -1;    // the connection; -1 when accept() failed
        int error = 0;  // accept()'s errno then
        // The client's end of the connection, as a socket inode; 0 when the client had closed it. Nothing
        // when the queue was not read, or could not be (more waited than the kernel lists at once, or the
        // listener lies in another namespace): then only a connection made in this program's namespace
        // can be followed.
        std::optional<uint64_t> clientEnd;
    };

    // Waits for a connection and accepts it.
    Accepted next();

private:
    int listenFd_;
    bool nameClients_;
    std::deque<uint64_t> listed_;  // listed and not yet accepted, in queue order
    std::vector<uint64_t> buffer_;
};

}  // namespace quillmoor::helper
