// Who is on the other end of a helper connection, as the kernel says: SO_PEERCRED's pid and uid, and
// that pid's start time, pinned by a pidfd of the peer. Where the kernel gives one with the socket
// (SO_PEERPIDFD, Linux 6.5 and later), that pidfd names the connecting process and no later one with its
// pid. Elsewhere the pid may have gone to another process since the connect: the process found there is
// pinned with a pidfd, so that its pid cannot pass on unnoticed, and is the peer only once it is shown to
// hold the other end of the connection, which walks its descriptors (confirmHolder). Nothing the client
// writes about itself enters this record.
#pragma once

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

namespace quillmoor::helper {

// Which of the kernel's ways to pin the peer are used; all of them, but where a test takes one away to
// show what the others do on a kernel without it.
struct PeerReading {
    bool socketPidfd = true;  // SO_PEERPIDFD
    bool pidfdOpen = true;    // pidfd_open, for the process found to hold the connection

    // Whether peers are named by the pidfd their sockets carry: read so, on a kernel that gives it.
    bool peersCarryPidfd() const;
};

struct HelperPeer {
    // Why a peer is not identified: its connecting process has ended (or its client has closed the
    // connection), or nothing showed that the process found at its pid is the one that connected.
    enum class Unknown : uint8_t { ended, unproven };

    int32_t pid = 0;
    uint32_t uid = UINT32_MAX;
    uint32_t gid = UINT32_MAX;
    uint64_t startTimeTicks = 0;  // since boot; with the pid, the subject polkit authorises
    bool identified = false;      // false when the connecting process could not be known, or had ended
    Unknown unknown = Unknown::ended;  // why, while not identified
    // The process at the pid is pinned and waits for confirmHolder() to show that it holds the connection.
    bool holderUnconfirmed = false;
    QString executablePath;       // for the log only, never for a decision
    // The peer's pidfd, shared by the copies of this record; null where the kernel has none to give.
    std::shared_ptr<const int> pidfd;

    bool isRoot() const { return identified && uid == 0; }
    // False once the process behind the pidfd has ended (its pid may then be someone else's); true
    // without a pidfd, where nothing better than the start time can be known.
    bool stillConnectedProcess() const;

    // What the kernel says at once of the connected Unix socket `fd`, at a cost that does not depend on
    // what the peer holds: identified where the socket gives its peer's pidfd; else, unless the process at
    // the pid has ended, that process pinned and holderUnconfirmed.
    static HelperPeer ofSocket(int fd, PeerReading reading = {});
    // Takes the pinned process for the peer if it holds the client's end of the connection on `fd`:
    // `clientEnd`, that end's socket inode, where the listener's queue named it; else the one the socket
    // table of this program's network namespace shows. Walks the process's descriptors, so its cost is
    // what the client makes it.
    void confirmHolder(int fd, std::optional<uint64_t> clientEnd);
};

}  // namespace quillmoor::helper
