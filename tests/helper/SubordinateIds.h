// A user namespace that one user created, with a range of host uids mapped into it from 0 on, as
// newuidmap maps a user's range of /etc/subuid: each process inside runs as a host uid of that range.
// A process of its own holds the namespace open until the end of the scope. The test must be root.
#pragma once

#include <optional>
#include <string>
#include <sys/types.h>

namespace quillmoor::helpertest {

class SubordinateIds {
public:
    // `owner` creates the namespace; host uids (and gids) `first` … `first + count - 1` are its 0 … count-1.
    SubordinateIds(uid_t owner, uid_t first, uid_t count);
    // A namespace that uid `inner` of `outer` creates inside it, mapping only itself, as `unshare -r` does.
    SubordinateIds(const SubordinateIds &outer, uid_t inner);
    ~SubordinateIds();
    SubordinateIds(const SubordinateIds &) = delete;
    SubordinateIds &operator=(const SubordinateIds &) = delete;

    // Why the namespace could not be made; nothing once it is.
    const std::optional<std::string> &unavailable() const { return unavailable_; }
    // The namespace, open; a forked child joins it with `enter`.
    int fd() const { return fd_; }
    pid_t holder() const { return holder_; }

    // In a forked child (single-threaded): joins the namespace at `namespaceFd` and becomes its uid and gid
    // `inner`, with no supplementary groups. False when that fails.
    static bool enter(int namespaceFd, uid_t inner);

private:
    void start(int outerFd, uid_t creator, const std::string &maps);

    pid_t holder_ = -1;
    int fd_ = -1;
    std::optional<std::string> unavailable_;
};

}  // namespace quillmoor::helpertest
