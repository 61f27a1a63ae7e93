/*
 * Answers the kernel's FUSE requests from one background thread, with the bytes of a single
 * program behind every file. Construction reads the program, mounts unless it was given a device,
 * and starts the thread last; a failure on the way leaves its reason in error_ and no thread
 * running. The thread takes one request at a time and either replies under the request's unique
 * number or puts that number in held_ and leaves the asker waiting. The test steers it through
 * atomics and, for the attribute, under mutex_; the destructor wakes it through a pipe.
 */
#include "StallingFuseMount.h"

#include <linux/fuse.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

namespace quillmoor::testing {
namespace {

// File i has node 2 + i, so three files take nodes 2 to 4. No file has node 0, which leaves it
// free to mean "none".
constexpr uint64_t kFirstFileNode = 2;  // node 1 is the root folder

fuse_attr attributesOf(uint64_t node, uint64_t size, uint64_t socketNode) {
    fuse_attr attr{};
    attr.ino = node;
    attr.nlink = 1;
    attr.blksize = 4096;
    if (node == FUSE_ROOT_ID) {
        attr.mode = S_IFDIR | 0755;
        attr.nlink = 2;
    } else if (node == socketNode) {
        attr.mode = S_IFSOCK | 0755;
    } else {
        attr.mode = S_IFREG | 0755;
        attr.size = size;
        // Counted in units of 512 bytes, rounded up: 1000 bytes give (1000 + 511) / 512 = 2.
        attr.blocks = (size + 511) / 512;
    }
    return attr;
}

// The process a thread belongs to (FUSE names the thread that asks); 0 when it is gone.
pid_t processOfThread(uint32_t tid) {
    // /proc answers for any thread's id, not only for that of a process's first thread, and the
    // Tgid line names the process.
    std::ifstream status("/proc/" + std::to_string(tid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("Tgid:", 0) == 0) return static_cast<pid_t>(std::strtol(line.c_str() + 5, nullptr, 10));
    }
    return 0;
}

}  // namespace

// Fills content_ before the thread starts and nothing changes it later, so the thread reads it
// without the lock. An empty file counts as unreadable, just as a missing one does.
bool StallingFuseMount::readProgram(const std::string &program) {
    std::ifstream in(program, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    content_ = bytes.str();
    if (content_.empty()) error_ = "cannot read " + program;
    return error_.empty();
}

bool StallingFuseMount::startServing() {
    if (::pipe2(stopPipe_, O_CLOEXEC) != 0) {
        error_ = "no pipe";
        return false;
    }
    // The kernel's first request (its greeting) waits in the device until the server reads it.
    server_ = std::thread([this] { serve(); });
    return true;
}

// mountPoint_ stays empty here, so the destructor unmounts and removes nothing, and filePath()
// gives only "/prog-0" and so on. The device is closed by the destructor even when the program
// could not be read.
StallingFuseMount::StallingFuseMount(Served served, const std::string &program, int files, Caching caching)
    : files_(files), validSeconds_(caching == Caching::attributes ? 3600 : 0), device_(served.device) {
    if (readProgram(program)) startServing();
}

StallingFuseMount::StallingFuseMount(const std::string &program, int files, Caching caching)
    : files_(files), validSeconds_(caching == Caching::attributes ? 3600 : 0) {
    if (!readProgram(program)) {
        return;
    }
    char folder[] = "/tmp/qlm-fuse-XXXXXX";
    if (::mkdtemp(folder) == nullptr) {
        error_ = "no mount point";
        return;
    }
    // Set before the device and the mount are tried, so the destructor removes the folder when
    // either fails; its umount2 then merely returns an error.
    mountPoint_ = folder;
    device_ = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
    if (device_ < 0) {
        error_ = std::string("/dev/fuse: ") + std::strerror(errno);
        return;
    }
    // The mount is tied to the open device by its number, so the device must be opened first.
    // rootmode is octal: 40000 is S_IFDIR, a folder. allow_other admits processes of other users.
    const std::string options = "fd=" + std::to_string(device_) + ",rootmode=40000,user_id=0,group_id=0,allow_other";
    if (::mount("quillmoor-test", mountPoint_.c_str(), "fuse", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
        error_ = std::string("mount: ") + std::strerror(errno);
        return;
    }
    startServing();
}

StallingFuseMount::~StallingFuseMount() {
    if (stopPipe_[1] >= 0) {
        const char byte = 0;
        (void)!::write(stopPipe_[1], &byte, 1);
    }
    // Joined before any descriptor is closed: the thread polls the device and the pipe, and a
    // closed number could be given to an unrelated file meanwhile.
    if (server_.joinable()) server_.join();
    // Closing the device aborts the connection: every open still waiting fails.
    if (device_ >= 0) ::close(device_);
    if (!mountPoint_.empty()) {
        ::umount2(mountPoint_.c_str(), MNT_DETACH);
        ::rmdir(mountPoint_.c_str());
    }
    for (int fd : stopPipe_) {
        if (fd >= 0) ::close(fd);
    }
}

std::string StallingFuseMount::filePath(int index) const { return mountPoint_ + "/prog-" + std::to_string(index); }

// Both change under one lock, so a request never sees the new name with the old value.
void StallingFuseMount::serveAttribute(std::string name, std::string value) {
    std::lock_guard lock(mutex_);
    attributeName_ = std::move(name);
    attributeValue_ = std::move(value);
}

// Besides opens this counts every kind of request held for a process given to
// stopAnsweringProcess().
int StallingFuseMount::heldOpens() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(held_.size());
}

// Header and data go out in one write, as the device takes a reply only whole, and len covers
// both: 8 bytes of data after the 16-byte header give 24. With an error only the header is sent,
// carrying the negated errno, so ENOENT goes out as -2.
void StallingFuseMount::reply(uint64_t unique, int error, const void *data, size_t size) {
    fuse_out_header header{};
    header.len = static_cast<uint32_t>(sizeof header + (error == 0 ? size : 0));
    header.error = -error;
    header.unique = unique;
    iovec parts[2] = {{&header, sizeof header}, {const_cast<void *>(data), error == 0 ? size : 0}};
    (void)!::writev(device_, parts, error == 0 && size > 0 ? 2 : 1);
}

void StallingFuseMount::serve() {
    // The kernel refuses a read whose buffer could not hold its largest request, so this must stay
    // above the max_write granted below (128 KiB) plus the headers.
    std::vector<char> buffer(FUSE_MIN_READ_BUFFER + 256 * 1024);
    for (;;) {
        pollfd fds[2] = {{device_, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // Looked at before the device, so the thread ends even while requests keep coming.
        if (fds[1].revents != 0) return;
        const ssize_t got = ::read(device_, buffer.data(), buffer.size());
        if (got < 0) {
            // ENOENT means that the request was withdrawn before it could be read; the next one
            // may be fine.
            if (errno == EINTR || errno == EAGAIN || errno == ENOENT) continue;
            return;  // unmounted
        }
        if (static_cast<size_t>(got) < sizeof(fuse_in_header)) continue;
        fuse_in_header in{};
        std::memcpy(&in, buffer.data(), sizeof in);
        const char *body = buffer.data() + sizeof in;
        // With three files this is 2 + 3 - 1 = 4; with none it is 1, below kFirstFileNode, so no
        // node passes the range checks.
        const uint64_t lastNode = kFirstFileNode + static_cast<uint64_t>(files_) - 1;
        // Read once, so that the sign check and the sum use the same index even if the test
        // changes it in between.
        const int socketIndex = socketNode_;
        const uint64_t socketNode = socketIndex < 0 ? 0 : kFirstFileNode + static_cast<uint64_t>(socketIndex);
        // Forgets and interrupts get no reply anyway, so they must not count as held. The look
        // into /proc comes last, as it is the costly part, and the check for 0 keeps a vanished
        // thread (also 0) from matching when no process is stalled.
        if (const pid_t stalled = stalledProcess_; stalled != 0 && in.opcode != FUSE_FORGET &&
                                                    in.opcode != FUSE_BATCH_FORGET && in.opcode != FUSE_INTERRUPT &&
                                                    processOfThread(in.pid) == stalled) {
            std::lock_guard lock(mutex_);
            held_.push_back(in.unique);  // never answered: the asker waits
            continue;
        }
        switch (in.opcode) {
        case FUSE_INIT: {
            fuse_init_in init{};
            // Copies no more than arrived: an older kernel sends a shorter structure, and the
            // fields it lacks stay zero.
            std::memcpy(&init, body, std::min(sizeof init, static_cast<size_t>(got) - sizeof in));
            fuse_init_out out{};
            out.major = FUSE_KERNEL_VERSION;
            // Both sides must speak the lower of the two minor versions.
            out.minor = std::min<uint32_t>(init.minor, FUSE_KERNEL_MINOR_VERSION);
            out.max_readahead = init.max_readahead;
            out.max_background = 16;
            out.congestion_threshold = 12;
            out.max_write = 128 * 1024;
            out.time_gran = 1;
            reply(in.unique, 0, &out, sizeof out);
            break;
        }
        case FUSE_LOOKUP: {
            const std::string name(body);
            uint64_t node = 0;
            for (int i = 0; i < files_; ++i) {
                if (name == "prog-" + std::to_string(i)) node = kFirstFileNode + static_cast<uint64_t>(i);
            }
            if (in.nodeid != FUSE_ROOT_ID || node == 0) {
                reply(in.unique, ENOENT, nullptr, 0);
                break;
            }
            fuse_entry_out out{};
            out.nodeid = node;
            out.generation = 1;
            // With 3600 the kernel reuses names and attributes for an hour without asking; with 0
            // it asks again each time.
            out.entry_valid = validSeconds_;
            out.attr_valid = validSeconds_;
            out.attr = attributesOf(node, content_.size(), socketNode);
            reply(in.unique, 0, &out, sizeof out);
            break;
        }
        case FUSE_GETATTR: {
            if (in.nodeid != FUSE_ROOT_ID && (in.nodeid < kFirstFileNode || in.nodeid > lastNode)) {
                reply(in.unique, ENOENT, nullptr, 0);
                break;
            }
            fuse_attr_out out{};
            out.attr_valid = validSeconds_;
            out.attr = attributesOf(in.nodeid, content_.size(), socketNode);
            reply(in.unique, 0, &out, sizeof out);
            break;
        }
        case FUSE_OPEN:
            // Only opens are held here. Lookups, stats and reads are still answered, so a program
            // opened earlier keeps running.
            if (!answering_) {
                std::lock_guard lock(mutex_);
                held_.push_back(in.unique);  // never answered: the opener waits
                break;
            } else {
                fuse_open_out out{};
                out.fh = in.nodeid;
                // Pages read through an earlier open stay cached, which suits content that never
                // changes.
                out.open_flags = FOPEN_KEEP_CACHE;
                reply(in.unique, 0, &out, sizeof out);
            }
            break;
        case FUSE_READ: {
            fuse_read_in read{};
            std::memcpy(&read, body, sizeof read);
            // Clamped to the content: with 5000 bytes, a read of 4096 at offset 4096 gives 904. An
            // offset past the end gives an empty reply, which is end of file.
            const size_t start = std::min<size_t>(read.offset, content_.size());
            const size_t length = std::min<size_t>(read.size, content_.size() - start);
            reply(in.unique, 0, content_.data() + start, length);
            break;
        }
        case FUSE_STATFS: {
            // Overlayfs asks, when it is mounted on top.
            fuse_statfs_out out{};
            out.st.bsize = 4096;
            out.st.namelen = 255;
            out.st.frsize = 4096;
            reply(in.unique, 0, &out, sizeof out);
            break;
        }
        case FUSE_GETXATTR: {
            std::string name, value;
            {
                // Copied out, so the lock is not held while the reply is written.
                std::lock_guard lock(mutex_);
                name = attributeName_;
                value = attributeValue_;
            }
            if (name.empty()) {
                reply(in.unique, ENOSYS, nullptr, 0);
                break;
            }
            fuse_getxattr_in ask{};
            const size_t rest = static_cast<size_t>(got) - sizeof in;
            if (rest < sizeof ask) {
                reply(in.unique, EINVAL, nullptr, 0);
                break;
            }
            std::memcpy(&ask, body, sizeof ask);
            // The name follows the structure; strnlen keeps the search for its end within the
            // bytes that arrived.
            const std::string asked(body + sizeof ask, ::strnlen(body + sizeof ask, rest - sizeof ask));
            if (in.nodeid < kFirstFileNode || in.nodeid > lastNode || asked != name) {
                // Unlike ENOSYS above, this denies one attribute only, and the kernel goes on
                // asking.
                reply(in.unique, ENODATA, nullptr, 0);
            } else if (ask.size == 0) {
                // The caller asks how large the value is.
                fuse_getxattr_out out{};
                out.size = static_cast<uint32_t>(value.size());
                reply(in.unique, 0, &out, sizeof out);
            } else if (ask.size < value.size()) {
                // A 10-byte value asked for with room for 4 ends here; nothing is cut short.
                reply(in.unique, ERANGE, nullptr, 0);
            } else {
                reply(in.unique, 0, value.data(), value.size());
            }
            break;
        }
        case FUSE_RELEASE:
        case FUSE_FLUSH:
            reply(in.unique, 0, nullptr, 0);
            break;
        case FUSE_FORGET:
        case FUSE_BATCH_FORGET:
        case FUSE_INTERRUPT:
            break;  // no reply is expected
        // Everything else still needs a reply, or its asker would wait as if held. Reading the
        // folder ends here too, so files are reached by name only.
        default:
            reply(in.unique, ENOSYS, nullptr, 0);
            break;
        }
    }
}

}  // namespace quillmoor::testing
