// Whom a peer's per-user limits count against. One person may hold many uids (a range of subordinate uids
// for user namespaces); counted by uid, they would be that many users. systemd runs each login's processes
// in that user's slice (user.slice/user-UID.slice), which no process of theirs can leave: a peer there
// counts as that user, wherever in the slice it is and whatever its uid. Only the counting follows the
// slice; authorisation and the log keep the peer's own uid.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "HelperPeer.h"

namespace quillmoor::helper {

class LoginUser {
public:
    // The UID of the user slice a process runs in, from the text of its /proc/PID/cgroup: the unified
    // hierarchy's line, and where that shows no user slice, the name=systemd one. Nothing when neither does.
    static std::optional<uint32_t> sliceOwner(std::string_view procCgroupText);

    // Whom `peer` counts as, read below `procRoot`: root for root; the slice's user for a peer in a user's
    // slice, except root's slice, where a peer that is not root counts as itself (`su user` from root's
    // session); the peer's uid outside any slice. Nothing (the one bucket of peers that cannot be told apart)
    // when the socket did not say who the peer is, the peer ended before its cgroup was read, or the cgroup
    // cannot be read while the peer lives.
    static std::optional<uint32_t> countedUser(const HelperPeer &peer, const std::string &procRoot = "/proc");
};

}  // namespace quillmoor::helper
