// Who is on the other end of a helper connection, as the kernel says: SO_PEERCRED's pid and uid, and
// that pid's start time. Where the kernel offers SO_PEERPIDFD (Linux 6.5 and later), also a pidfd of
// the peer taken at accept, which names that process and no later one with the same pid. Nothing the
// client writes about itself enters this record.
#pragma once

#include <QString>

#include <cstdint>
#include <memory>

namespace quillmoor::helper {

struct HelperPeer {
    int32_t pid = 0;
    uint32_t uid = UINT32_MAX;
    uint32_t gid = UINT32_MAX;
    uint64_t startTimeTicks = 0;  // since boot; with the pid, the subject polkit authorises
    bool identified = false;      // false when the credentials or the start time could not be read
    QString executablePath;       // for the log only, never for a decision
    // The peer's pidfd, shared by the copies of this record; null where the kernel has none to give.
    std::shared_ptr<const int> pidfd;

    bool isRoot() const { return identified && uid == 0; }
    // False once the process behind the pidfd has ended (its pid may then be someone else's); true
    // without a pidfd, where nothing better than the start time can be known.
    bool stillConnectedProcess() const;

    // The credentials of a connected Unix socket.
    static HelperPeer ofSocket(int fd);
};

}  // namespace quillmoor::helper
