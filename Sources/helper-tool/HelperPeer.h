// Who is on the other end of a helper connection, as the kernel says: SO_PEERCRED's pid and uid, and
// that pid's start time. Nothing the client writes about itself enters this record.
#pragma once

#include <QString>

#include <cstdint>

namespace quillmoor::helper {

struct HelperPeer {
    int32_t pid = 0;
    uint32_t uid = UINT32_MAX;
    uint32_t gid = UINT32_MAX;
    uint64_t startTimeTicks = 0;  // since boot; with the pid, the subject polkit authorises
    bool identified = false;      // false when the credentials or the start time could not be read
    QString executablePath;       // for the log only, never for a decision

    bool isRoot() const { return identified && uid == 0; }

    // The credentials of a connected Unix socket.
    static HelperPeer ofSocket(int fd);
};

}  // namespace quillmoor::helper
