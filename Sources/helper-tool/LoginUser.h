// Whom a peer's per-user limits count against. One person may hold many uids (a range of subordinate uids
// for user namespaces); counted by uid, they would be that many users. The kernel records which host user
// created a user namespace: a peer in one counts as that user (UserNamespaceOwner). systemd runs each
// login's processes in that user's slice (user.slice/user-UID.slice), which no process of theirs can
// leave: a peer there counts as that user, wherever in the slice it is and whatever its uid. Only the
// counting follows these; authorisation and the log keep the peer's own uid.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "HelperPeer.h"

namespace quillmoor::helper {

// Whom a peer counts as: a user; the one bucket of live peers that cannot be told apart; or nobody, for a
// peer that has ended or was never identified, which can be authorised for nothing and is turned away.
struct CountedUser {
    enum class Kind : uint8_t { user, unknown, ended };
    Kind kind = Kind::ended;
    uint32_t uid = 0;  // for `user`

    static CountedUser user(uint32_t uid) { return {Kind::user, uid}; }
    // For the slot table: the user, or nothing for the bucket of those that cannot be told apart.
    std::optional<uint32_t> bucket() const { return kind == Kind::user ? std::optional<uint32_t>(uid) : std::nullopt; }
    bool operator==(const CountedUser &) const = default;
};

class LoginUser {
public:
    // The UID of the user slice a process runs in, from the text of its /proc/PID/cgroup: the unified
    // hierarchy's line, and where that shows no user slice, the name=systemd one. Nothing when neither does.
    static std::optional<uint32_t> sliceOwner(std::string_view procCgroupText);

    // Whom `peer` counts as, read below `procRoot`: root for root; for a peer in a user namespace below
    // this program's, the host user who created the outermost one (unless that is root, whose containers'
    // uids are counted as below); the slice's user for a peer in a user's slice, except root's slice, where
    // a peer that is not root counts as itself (`su user` from root's session); the peer's uid outside any
    // slice. Unknown when its namespace cannot be followed or its cgroup cannot be read while the peer
    // lives. Ended when the peer was not identified at connect, or ended before what was read was known
    // to be its own. A peer whose process is yet to be shown to hold its connection counts as that
    // process, which it is once shown to be.
    static CountedUser countedUser(const HelperPeer &peer, const std::string &procRoot = "/proc");
};

}  // namespace quillmoor::helper
