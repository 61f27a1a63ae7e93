// A client in a network namespace of its own, as a sandbox without network has: a child made so (by root,
// else inside a user namespace of its own, as `unshare -rn` does) connects to the listening Unix socket at
// a path and holds its end until the end of the scope. The server end of such a connection lies in the
// client's namespace, out of sight of a socket table read in the server's.
#pragma once

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <cstdint>
#include <memory>
#include <string>

#include "ForkedChild.h"
#include "UnixListener.h"

namespace quillmoor::testing {

class ClientInOwnNetwork {
public:
    explicit ClientInOwnNetwork(const std::string &path) {
        int report[2];
        if (::pipe2(report, O_CLOEXEC) != 0) return;
        child_ = std::make_unique<ForkedChild>([&] {
            uint64_t inode = 0;
            if (::unshare(::geteuid() == 0 ? CLONE_NEWNET : CLONE_NEWUSER | CLONE_NEWNET) == 0) {
                const int client = connectUnix(path);
                inode = client >= 0 ? socketInodeOf(client) : 0;
            }
            (void)!::write(report[1], &inode, sizeof inode);
            pauseForever();
        });
        ::close(report[1]);
        if (::read(report[0], &inode_, sizeof inode_) != static_cast<ssize_t>(sizeof inode_)) inode_ = 0;
        ::close(report[0]);
    }

    // Its end's socket inode; 0 where no such client could be made here.
    uint64_t inode() const { return inode_; }

private:
    std::unique_ptr<ForkedChild> child_;
    uint64_t inode_ = 0;
};

}  // namespace quillmoor::testing
