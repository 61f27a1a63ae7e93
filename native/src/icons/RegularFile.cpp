/*
 * Reads a small file whole, judging type and size on the open descriptor, so that swapping the
 * path afterwards cannot change what was checked.
 */
#include "icons/RegularFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillmoor::native {

std::optional<std::string> readRegularFile(const std::string &path, size_t maxBytes) {
    // Without O_NONBLOCK, opening a FIFO that has no writer would hang before fstat could reject
    // it.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    std::optional<std::string> out;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<uint64_t>(st.st_size) <= maxBytes) {
        std::string bytes(static_cast<size_t>(st.st_size), '\0');
        size_t done = 0;
        // One read may return less than asked; a file that has shrunk since fstat ends the loop
        // early, and the resize drops the unfilled tail.
        while (done < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            done += static_cast<size_t>(n);
        }
        bytes.resize(done);
        out = std::move(bytes);
    }
    ::close(fd);
    return out;
}

}  // namespace quillmoor::native
