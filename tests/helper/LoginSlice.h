// A cgroup named as systemd names a login user's slice (user.slice/user-UID.slice), made by the test as root
// in the unified hierarchy and the name=systemd one, wherever they are mounted: what the test forks while
// inside it starts there, as a user's processes start in that user's slice.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace quillmoor::helpertest {

class LoginSlice {
public:
    explicit LoginSlice(uid_t user);
    // Removes the slice; every process forked into it must have ended and been reaped by then.
    ~LoginSlice();
    LoginSlice(const LoginSlice &) = delete;
    LoginSlice &operator=(const LoginSlice &) = delete;

    // Why the slice could not be made; nothing once it is.
    const std::optional<std::string> &unavailable() const { return unavailable_; }
    // Runs `fork` with the test's process inside the slice, so that what it forks starts there; the test's
    // process then returns to where it was.
    void within(const std::function<void()> &fork);

private:
    struct Hierarchy {
        std::string mount;  // where it is mounted
        std::string home;   // the test's own cgroup in it, below the mount
        bool madeTop = false;
    };
    std::string slicePath(const Hierarchy &hierarchy) const;

    uid_t user_;
    std::vector<Hierarchy> hierarchies_;
    std::optional<std::string> unavailable_;
};

}  // namespace quillmoor::helpertest
