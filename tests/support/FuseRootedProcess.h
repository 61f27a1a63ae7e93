// A process running an installed program (perl, from the root device) whose root folder is a FUSE file
// system the test serves, and can stop answering for chosen processes only. Either it chroots into the
// test's own mount (root's, with allow_other), or it mounts one in a user and mount namespace of its own,
// as any user may, with overlayfs on top: overlayfs asks FUSE with its mounter's rights, so a lookup of
// anybody through it reaches the server. Needs root and /dev/fuse (an unprivileged user needs /dev/fuse
// open to all, as Debian ships it). Killed at the end of its scope, before its file system ends.
#pragma once

#include <memory>
#include <string>
#include <sys/types.h>

#include "StallingFuseMount.h"

namespace quillmoor::testing {

class FuseRootedProcess {
public:
    enum class Mount { hostAllowOther, ownNamespaceOverlay };

    // `uid`: the process's user, who also mounts in the namespace case. `then`: the Perl it runs once
    // rooted (modules it uses are loaded before, from the host's root).
    FuseRootedProcess(Mount mount, uid_t uid, std::string then = "sleep 300");
    ~FuseRootedProcess();
    FuseRootedProcess(const FuseRootedProcess &) = delete;
    FuseRootedProcess &operator=(const FuseRootedProcess &) = delete;

    // Empty when the process runs rooted in the file system; else why not.
    const std::string &error() const { return error_; }
    pid_t pid() const { return pid_; }
    StallingFuseMount &server() { return *server_; }

private:
    std::string startInOwnNamespace(uid_t uid, const std::string &then);
    std::string waitUntilRooted(int channel);

    std::unique_ptr<StallingFuseMount> server_;
    std::string folder_;  // the namespace's mount points, when it has its own
    pid_t pid_ = -1;
    std::string error_;
};

}  // namespace quillmoor::testing
