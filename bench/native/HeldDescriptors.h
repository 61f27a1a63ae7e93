// What the descriptor-list benchmarks share: descriptors this benchmark holds open (as a busy server
// does), and its resident memory at its peak since a given moment, to report the memory a query takes.
#pragma once

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace quillmoor::bench {

class HeldDescriptors {
public:
    explicit HeldDescriptors(int count) {
        // As many as asked for, or as the hard limit allows (raising it takes a capability).
        rlimit limit{};
        ::getrlimit(RLIMIT_NOFILE, &limit);
        const rlim_t wanted = static_cast<rlim_t>(count) + 256;
        if (limit.rlim_cur < wanted) {
            limit.rlim_cur = limit.rlim_max == RLIM_INFINITY || limit.rlim_max >= wanted ? wanted : limit.rlim_max;
            ::setrlimit(RLIMIT_NOFILE, &limit);
        }
        // Room is left for what the query itself opens.
        ::getrlimit(RLIMIT_NOFILE, &limit);
        if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < wanted) {
            count = static_cast<int>(limit.rlim_cur) - 256;
        }
        for (int i = 0; i < count; ++i) {
            const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
            if (fd < 0) break;
            fds_.push_back(fd);
        }
    }
    ~HeldDescriptors() {
        for (int fd : fds_) ::close(fd);
    }
    HeldDescriptors(const HeldDescriptors &) = delete;
    HeldDescriptors &operator=(const HeldDescriptors &) = delete;
    size_t count() const { return fds_.size(); }

private:
    std::vector<int> fds_;
};

// Resident memory of this process in bytes: now ("VmRSS") or at its peak ("VmHWM").
inline uint64_t residentBytes(const char *field) {
    FILE *status = std::fopen("/proc/self/status", "r");
    if (status == nullptr) return 0;
    char line[256];
    uint64_t kib = 0;
    const size_t length = std::strlen(field);
    while (std::fgets(line, sizeof line, status) != nullptr) {
        if (std::strncmp(line, field, length) == 0 && line[length] == ':') {
            kib = std::strtoull(line + length + 1, nullptr, 10);
            break;
        }
    }
    std::fclose(status);
    return kib * 1024;
}

// Starts the peak over: from now on "VmHWM" is the highest resident size reached since.
inline void resetResidentPeak() {
    FILE *clear = std::fopen("/proc/self/clear_refs", "w");
    if (clear == nullptr) return;
    std::fputs("5", clear);
    std::fclose(clear);
}

}  // namespace quillmoor::bench
