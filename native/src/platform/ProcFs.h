// The one reader of /proc. Its root folder is a parameter so that tests run against fake trees;
// reads are relative to directory descriptors and reuse the caller's buffers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace quillmoor::native {

// An owned file descriptor, closed on destruction.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) noexcept : fd_(fd) {}
    UniqueFd(UniqueFd &&other) noexcept : fd_(other.release()) {}
    UniqueFd &operator=(UniqueFd &&other) noexcept;
    UniqueFd(const UniqueFd &) = delete;
    UniqueFd &operator=(const UniqueFd &) = delete;
    ~UniqueFd();

    int get() const noexcept { return fd_; }
    bool valid() const noexcept { return fd_ >= 0; }
    int release() noexcept {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_ = -1;
};

class ProcFs {
public:
    static constexpr size_t kDefaultMaxRead = 1u << 20;

    explicit ProcFs(std::string root = "/proc");

    const std::string &root() const noexcept { return root_; }
    // 0 when the root folder could be opened, else the errno of that attempt.
    int openError() const noexcept { return openError_; }

    // Numeric entries of the root folder, in directory order. Empty when the root cannot be read.
    std::vector<int32_t> listPids() const;
    // Opens a folder below the root ("1234", "1234/task") for reads relative to it; invalid on error
    // (errno is kept).
    UniqueFd openDir(const std::string &relative) const;

    // Reads a whole file below the root into `out` (replacing its contents), at most `maxBytes`.
    // Returns 0 or the errno of the failing call.
    int readFile(const std::string &relative, std::string &out, size_t maxBytes = kDefaultMaxRead) const;
    int readLink(const std::string &relative, std::string &out) const;

    // The same relative to an open folder: the hot path opens each process folder once per poll.
    static int readFileAt(int dirFd, const char *name, std::string &out, size_t maxBytes = kDefaultMaxRead);
    static int readLinkAt(int dirFd, const char *name, std::string &out);
    // Numeric entry names of an open folder ("0" included: descriptor 0), in directory order.
    // Returns 0 or the errno of the failing call.
    static int listNumericEntriesAt(int dirFd, std::vector<int32_t> &out);

private:
    std::string root_;
    UniqueFd rootFd_;
    int openError_ = 0;
};

}  // namespace quillmoor::native
