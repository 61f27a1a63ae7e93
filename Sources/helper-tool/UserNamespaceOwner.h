// Who a process in a user namespace is, for counting: one user may map a whole range of subordinate uids
// into namespaces of their own (newuidmap, as /etc/subuid allows), and each of those uids is a uid of the
// host. The kernel records which host user created each user namespace, and nobody can change it: a process
// below the host's namespace is that user's, however deep its namespace lies.
#pragma once

#include <cstdint>
#include <string>

namespace quillmoor::helper {

struct UserNamespacePlace {
    enum class Kind : uint8_t {
        host,     // the process shares this program's user namespace
        owned,    // it lies below it; `owner` created the outermost namespace between them
        unknown,  // its namespace could not be followed up to this program's
    };
    Kind kind = Kind::unknown;
    uint32_t owner = 0;

    bool operator==(const UserNamespacePlace &) const = default;
};

class UserNamespaceOwner {
public:
    // Where the user namespace open at `namespaceFd` (a /proc/PID/ns/user) lies, seen from this program's
    // own user namespace.
    static UserNamespacePlace placeOf(int namespaceFd);
};

}  // namespace quillmoor::helper
