// A FUSE file system served by the test itself, holding copies of one program under names of their own:
// processes are started from them (or open them) while it answers, and once it stops answering, every
// later open of those files waits in the kernel, as on a mount whose server hung. It can instead stop
// answering one process only, every request of it, as a hostile server that stalls only the helper's
// threads does; the kernel then keeps no attributes, so that each look at a file asks the server. Its files
// can carry an extended attribute of the test's choosing, whatever its name, as any server may answer. Ending
// it aborts the connection, which lets every waiting request fail. Needs root and /dev/fuse, unless it
// serves a connection that somebody else opened and mounted (in a namespace of their own).
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

namespace quillmoor::testing {

class StallingFuseMount {
public:
    enum class Caching { attributes, nothing };
    // `files` copies of `program`, named "prog-0", "prog-1"…; with `Caching::nothing` every lookup and
    // every stat goes to the server.
    StallingFuseMount(const std::string &program, int files, Caching caching = Caching::attributes);
    // Serves `device`, a /dev/fuse descriptor mounted elsewhere already, and takes it over.
    struct Served {
        int device;
    };
    StallingFuseMount(Served served, const std::string &program, int files, Caching caching = Caching::attributes);
    ~StallingFuseMount();
    StallingFuseMount(const StallingFuseMount &) = delete;
    StallingFuseMount &operator=(const StallingFuseMount &) = delete;

    // Empty when the mount could not be made (no /dev/fuse, no right to mount); say why.
    const std::string &error() const { return error_; }
    std::string filePath(int index) const;
    // Where it is mounted; empty when it serves a mount made elsewhere.
    const std::string &mountPoint() const { return mountPoint_; }

    // From now on opens are not answered.
    void stopAnswering() { answering_ = false; }
    // From now on no request of the threads of process `pid` is answered; others are.
    void stopAnsweringProcess(pid_t pid) { stalledProcess_ = pid; }
    // Requests waiting for an answer now.
    int heldOpens() const;
    // File `index` shows as a socket's node (as a bound Unix socket's name does) from its first lookup
    // on; it can then be held only for its path (O_PATH).
    void showAsSocketNode(int index) { socketNode_ = index; }
    // Its files carry the extended attribute `name` with `value`, and no other. Until then the server knows
    // no attributes at all, and once the kernel was told so it asks no more: set it before anything asks.
    void serveAttribute(std::string name, std::string value);

private:
    bool readProgram(const std::string &program);
    bool startServing();
    void serve();
    void reply(uint64_t unique, int error, const void *data, size_t size);

    std::string mountPoint_;
    std::string error_;
    std::string content_;
    int files_ = 0;
    uint64_t validSeconds_ = 3600;
    int device_ = -1;
    int stopPipe_[2] = {-1, -1};
    std::atomic<bool> answering_{true};
    std::atomic<pid_t> stalledProcess_{0};
    std::atomic<int> socketNode_{-1};
    mutable std::mutex mutex_;
    std::vector<uint64_t> held_;
    std::string attributeName_;  // empty: the server knows no attributes
    std::string attributeValue_;
    std::thread server_;
};

}  // namespace quillmoor::testing
