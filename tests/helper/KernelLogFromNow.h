// The kernel's log from a point on, for tests that look for what the kernel reported about the helper
// (AppArmor's denials, seccomp's refusals): without an audit daemon, those reports land there.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

namespace quillmoor::helpertest {

// The kernel's log from its construction on.
class KernelLogFromNow {
public:
    KernelLogFromNow() : fd_(::open("/dev/kmsg", O_RDONLY | O_NONBLOCK | O_CLOEXEC)) {
        if (fd_ >= 0) ::lseek(fd_, 0, SEEK_END);
    }
    ~KernelLogFromNow() {
        if (fd_ >= 0) ::close(fd_);
    }
    KernelLogFromNow(const KernelLogFromNow &) = delete;
    KernelLogFromNow &operator=(const KernelLogFromNow &) = delete;

    bool readable() const { return fd_ >= 0; }
    // The messages logged since, one record each.
    std::vector<std::string> messages() const {
        std::vector<std::string> found;
        char record[8192];
        for (;;) {
            const ssize_t n = ::read(fd_, record, sizeof record);
            if (n < 0 && errno == EPIPE) continue;  // records overwritten before they were read
            if (n <= 0) break;                       // EAGAIN: no more
            const std::string text(record, static_cast<std::size_t>(n));
            found.push_back(text.substr(text.find(';') + 1));
        }
        return found;
    }

private:
    int fd_ = -1;
};

}  // namespace quillmoor::helpertest
