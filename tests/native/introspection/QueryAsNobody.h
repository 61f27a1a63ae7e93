// Runs the open-files and network queries for one pid in a child that has given up root for the nobody user
// (root reads every link, so only without it can a refusal be seen) and tells which answers were refused whole.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "ForkedChild.h"
#include "introspection/FileDescriptorQuery.h"
#include "introspection/NetworkQuery.h"

namespace quillmoor::native {

inline constexpr uid_t kNobody = 65534;

struct RefusalReport {
    bool ranAsNobody = false;
    bool filesRefused = false;    // restricted, with no rows
    bool networkRefused = false;  // restricted, with no rows
};

inline RefusalReport queryAsNobody(const std::string &procRoot, SocketTableSource &sockets, int32_t pid) {
    constexpr int kNoUserChange = 4;
    quillmoor::testing::ForkedChild child([&] {
        if (::geteuid() == 0 && (::setresgid(kNobody, kNobody, kNobody) != 0 || ::setresuid(kNobody, kNobody, kNobody) != 0)) {
            ::_exit(kNoUserChange);
        }
        const ProcFs procFs(procRoot);
        const FileDescriptorResult files = queryFileDescriptors(procFs, sockets, pid);
        const NetworkResult network = queryNetwork(procFs, sockets, pid);
        const bool filesRefused = files.state.kind == CapabilityKind::restricted && files.files.empty();
        const bool networkRefused = network.state.kind == CapabilityKind::restricted && network.endpoints.empty();
        ::_exit((filesRefused ? 1 : 0) | (networkRefused ? 2 : 0));
    });
    const int status = child.reap();
    if (!WIFEXITED(status) || WEXITSTATUS(status) == kNoUserChange) return {};
    return {true, (WEXITSTATUS(status) & 1) != 0, (WEXITSTATUS(status) & 2) != 0};
}

}  // namespace quillmoor::native
