// Who is on the other end of a helper connection, as the kernel says: SO_PEERCRED's pid and uid, and
// that pid's start time, pinned by a pidfd of the peer. Where the kernel gives one with the socket
// (SO_PEERPIDFD, Linux 6.5 and later), that pidfd names the connecting process and no later one with its
// pid. Elsewhere the pid may have gone to another process since the connect: the process found there is
// the peer only if it holds the other end of the connection, and a pidfd opened for it then keeps its pid
// from passing on unnoticed. Nothing the client writes about itself enters this record.
#pragma once

#include <QString>

#include <cstdint>
#include <memory>

namespace quillmoor::helper {

// Which of the kernel's ways to pin the peer are used; all of them, but where a test takes one away to
// show what the others do on a kernel without it.
struct PeerReading {
    bool socketPidfd = true;  // SO_PEERPIDFD
    bool pidfdOpen = true;    // pidfd_open, for the process found to hold the connection
};

struct HelperPeer {
    int32_t pid = 0;
    uint32_t uid = UINT32_MAX;
    uint32_t gid = UINT32_MAX;
    uint64_t startTimeTicks = 0;  // since boot; with the pid, the subject polkit authorises
    bool identified = false;      // false when the connecting process could not be known, or had ended
    QString executablePath;       // for the log only, never for a decision
    // The peer's pidfd, shared by the copies of this record; null where the kernel has none to give.
    std::shared_ptr<const int> pidfd;

    bool isRoot() const { return identified && uid == 0; }
    // False once the process behind the pidfd has ended (its pid may then be someone else's); true
    // without a pidfd, where nothing better than the start time can be known.
    bool stillConnectedProcess() const;

    // The credentials of a connected Unix socket.
    static HelperPeer ofSocket(int fd, PeerReading reading = {});
};

}  // namespace quillmoor::helper
