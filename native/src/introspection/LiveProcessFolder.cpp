/*
 * Picks the folder by reading stat lines: the process's own first, then those of its other threads
 * in listing order, until one has not exited.
 */
#include "introspection/LiveProcessFolder.h"

#include <vector>

#include "platform/ProcStat.h"

namespace quillmoor::native {
namespace {

// Z is a zombie and X a dead thread; either way the folder no longer shows what the process holds.
bool exitedThread(const ProcFs &procFs, const std::string &folder, std::string &buffer) {
    ProcStat stat;
    if (procFs.readFile(folder + "/stat", buffer, 4096) != 0 || !parseProcStat(buffer, stat)) {
        return true;  // gone, or unreadable: nothing to read through it
    }
    return stat.state == 'Z' || stat.state == 'X';
}

}  // namespace

std::string liveProcessFolder(const ProcFs &procFs, int32_t pid) {
    std::string folder = std::to_string(pid);
    std::string buffer;
    if (!exitedThread(procFs, folder, buffer)) {
        return folder;
    }
    const UniqueFd tasks = procFs.openDir(folder + "/task");
    std::vector<int32_t> tids;
    // Without a usable task listing the process's own folder is the answer, as it is when no live
    // thread is found, so the caller has a folder to try in any case.
    if (!tasks.valid() || ProcFs::listNumericEntriesAt(tasks.get(), tids) != 0) {
        return folder;
    }
    for (const int32_t tid : tids) {
        if (tid == pid) {
            continue;
        }
        std::string thread = folder + "/task/" + std::to_string(tid);
        if (!exitedThread(procFs, thread, buffer)) {
            return thread;
        }
    }
    return folder;
}

}  // namespace quillmoor::native
