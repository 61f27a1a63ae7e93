// A new file that takes the inode number a removed file gave up, as anybody's next file on that file
// system may. Header-only so that suites can take it without new targets.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <string>

namespace quillmoor::testing {

// Creates empty files "fill-N" in `folder` until one is given inode `inode` of device `device`, at most
// `bound` of them; that file's path, or nothing when the file system handed the number to none of them.
// The others are left in place, each holding a number the next one is then not given.
inline std::optional<std::string> fileTakingInode(const std::string &folder, dev_t device, ino_t inode,
                                                  int bound = 10000) {
    for (int i = 0; i < bound; ++i) {
        const std::string path = folder + "/fill-" + std::to_string(i);
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0) return std::nullopt;
        struct stat facts {};
        const bool taken = ::fstat(fd, &facts) == 0 && facts.st_dev == device && facts.st_ino == inode;
        ::close(fd);
        if (taken) return path;
    }
    return std::nullopt;
}

}  // namespace quillmoor::testing
