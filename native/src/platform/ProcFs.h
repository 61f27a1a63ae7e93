// The one reader of /proc. Its root folder is a parameter so that tests run against fake trees;
// reads are relative to directory descriptors and reuse the caller's buffers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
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
    ProcFs(ProcFs &&) noexcept = default;
    ProcFs &operator=(ProcFs &&) noexcept = default;

    const std::string &root() const noexcept { return root_; }
    // 0 when the root folder could be opened, else the errno of that attempt.
    int openError() const noexcept { return openError_; }
    // Whether the root is the kernel's process file system, where a process folder's owner is the
    // process's effective uid. A fake tree's folders belong to whoever made them.
    bool isKernelProcFs() const noexcept { return kernelProcFs_; }
    // The root folder's own descriptor, for reads by relative path that open nothing else; -1 when the
    // root could not be opened.
    int rootFd() const noexcept { return rootFd_.get(); }

    // Numeric entries of the root folder, in directory order. Empty when the root cannot be read.
    std::vector<int32_t> listPids() const;
    // The same into `out`; returns 0 or the errno of the failing call, so that a listing that failed
    // is not taken for a machine without processes.
    int listPids(std::vector<int32_t> &out) const;
    // The root's numeric entries from directory position `position` (0: the start; otherwise a
    // position the directory handed out), each with the position of the entry after it, in directory
    // order. Returns 0 or the errno of the failing call.
    int forEachPidFrom(long position, const std::function<void(int32_t pid, long nextPosition)> &visit) const;
    // Opens a folder below the root ("1234", "1234/task") for reads relative to it; invalid on error
    // (errno is kept).
    UniqueFd openDir(const std::string &relative) const;
    // The folder of a pid, named without allocating.
    UniqueFd openPidDir(int32_t pid) const;

    // Opens a file below the root for reading again and again (rereadFile); invalid on error.
    UniqueFd openFile(const std::string &relative) const;
    // Reads a whole open file from its start into `out` (replacing its contents), at most `maxBytes`:
    // /proc files are made afresh by each read from the start. Returns 0 or the errno of the failing
    // call (EBADF for an invalid descriptor).
    static int rereadFile(int fd, std::string &out, size_t maxBytes = kDefaultMaxRead);
    // Reads a whole file below the root into `out` (replacing its contents), at most `maxBytes`.
    // Returns 0 or the errno of the failing call.
    int readFile(const std::string &relative, std::string &out, size_t maxBytes = kDefaultMaxRead) const;
    int readLink(const std::string &relative, std::string &out) const;
    // forEachLinkAt (below) of a folder below the root, for walks that do not keep the folder open.
    int forEachLink(const std::string &relative,
                    const std::function<void(int32_t number, const char *name, std::string_view link)> &visit) const;

    // The same relative to an open folder: the hot path opens each process folder once per poll.
    static int readFileAt(int dirFd, const char *name, std::string &out, size_t maxBytes = kDefaultMaxRead);
    static int readLinkAt(int dirFd, const char *name, std::string &out);
    // Numeric entry names of an open folder ("0" included: descriptor 0), in directory order.
    // Returns 0 or the errno of the failing call.
    static int listNumericEntriesAt(int dirFd, std::vector<int32_t> &out);
    // The same, handing each entry's number and name to `visit` as it is read.
    static int forEachNumericEntryAt(int dirFd, const std::function<void(int32_t number, const char *name)> &visit);
    // The same over a folder descriptor that the walk takes over and closes.
    static int forEachNumericEntryOfOwned(int ownedDirFd, const std::function<void(int32_t number, const char *name)> &visit);
    // The walk of a /proc/PID/fd folder: each numeric entry with its link text, in directory order.
    // An entry whose link cannot be read (a descriptor closed meanwhile) is passed over.
    static int forEachLinkAt(int dirFd,
                             const std::function<void(int32_t number, const char *name, std::string_view link)> &visit);

    // "btime" of the root's stat, in seconds since 1970. Read once per ProcFs and then kept: the kernel
    // derives it from the uptime, so a later read can differ by a second, and the start times made from
    // it must not. Returns 0 and sets `out`, or the errno of the read (EPROTO without a btime line);
    // a failure is not kept, so a later call tries again.
    int bootTimeSeconds(uint64_t &out) const;

private:
    std::string root_;
    UniqueFd rootFd_;
    int openError_ = 0;
    bool kernelProcFs_ = false;
    struct BootTime {
        std::mutex mutex;
        std::optional<uint64_t> seconds;
    };
    std::unique_ptr<BootTime> bootTime_ = std::make_unique<BootTime>();
};

}  // namespace quillmoor::native
