// In a child about to act as another user: all its ids become that uid, with no groups beside.
#pragma once

#include <grp.h>
#include <sys/types.h>
#include <unistd.h>

namespace quillmoor::testing {

inline bool becomeUid(uid_t uid) {
    return ::setgroups(0, nullptr) == 0 && ::setresgid(uid, uid, uid) == 0 && ::setresuid(uid, uid, uid) == 0;
}

}  // namespace quillmoor::testing
