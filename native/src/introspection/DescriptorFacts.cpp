#include "introspection/DescriptorFacts.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <algorithm>
#include <charconv>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "introspection/TaskSummary.h"
#include "platform/ExecutableLane.h"
#include "platform/StallTolerantWorker.h"

namespace quillmoor::native {
namespace {

bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// The kind a link text tells on its own; null for a path, whose kind only the file can tell.
const char *kindOfText(std::string_view target) {
    if (startsWith(target, "socket:[")) return "socket";
    if (startsWith(target, "pipe:[")) return "pipe";
    if (startsWith(target, "anon_inode:")) return "anon_inode";
    if (!startsWith(target, "/")) return "other";
    return nullptr;
}

const char *kindOfMode(uint16_t mode) {
    if (S_ISDIR(mode)) return "directory";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "device";
    if (S_ISFIFO(mode)) return "pipe";
    return "file";
}

std::optional<int64_t> fieldNumber(std::string_view text, std::string_view key) {
    size_t at = 0;
    while (at < text.size()) {
        const size_t end = std::min(text.find('\n', at), text.size());
        std::string_view line = text.substr(at, end - at);
        if (startsWith(line, key) && line.size() > key.size() && line[key.size()] == ':') {
            line.remove_prefix(key.size() + 1);
            while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
            int64_t value = 0;
            const auto [ptr, ec] = std::from_chars(line.data(), line.data() + line.size(), value);
            return ec == std::errc() && ptr != line.data() ? std::optional(value) : std::nullopt;
        }
        at = end + 1;
    }
    return std::nullopt;
}

// The device of the kernel's socket file system, which holds every socket there is; none when it
// cannot be learnt, and then no descriptor is taken for a socket.
const std::optional<std::pair<uint32_t, uint32_t>> &socketDevice() {
    static const std::optional<std::pair<uint32_t, uint32_t>> device = [] {
        std::optional<std::pair<uint32_t, uint32_t>> found;
        const UniqueFd own(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0));
        struct statx facts {};
        if (own.valid() && ::statx(own.get(), "", AT_EMPTY_PATH | AT_STATX_DONT_SYNC, STATX_TYPE, &facts) == 0) {
            found.emplace(facts.stx_dev_major, facts.stx_dev_minor);
        }
        return found;
    }();
    return device;
}

// One lane's calls, with what they found; the query reads it only once the job has ended, and a job
// that ends later writes into its own copy that nobody reads.
struct LaneWork {
    struct Link {
        size_t index;    // in the list's links, or for the socket lane in the facts' sockets
        int32_t fd;
        uint64_t inode;  // the socket's, as the link named it
    };
    std::vector<Link> links;
    std::vector<uint16_t> modes;          // per link: the file's type bits, 0 when unknown
    std::vector<SocketTableKind> tables;  // per link, for the socket lane
};

}  // namespace

SocketTableKind socketTableAt(int fdDir, const char *name, uint64_t inode) {
    const auto &device = socketDevice();
    if (!device) {
        return SocketTableKind::unknown;
    }
    // The number may have been given to another file since its link was read, maybe one whose file
    // system does not answer. Opening it for its path alone runs no open of that file system, and a
    // statx that refreshes nothing asks it nothing either: what is pinned is asked about only once it
    // shows to be the socket the link named.
    const UniqueFd pinned(::openat(fdDir, name, O_PATH | O_CLOEXEC));
    if (!pinned.valid()) {
        return SocketTableKind::unknown;
    }
    struct statx facts {};
    if (::statx(pinned.get(), "", AT_EMPTY_PATH | AT_STATX_DONT_SYNC | AT_NO_AUTOMOUNT, STATX_TYPE | STATX_INO,
                &facts) != 0 ||
        (facts.stx_mask & (STATX_TYPE | STATX_INO)) != (STATX_TYPE | STATX_INO)) {
        return SocketTableKind::unknown;
    }
    // Any file system may hold a socket's node with that number; only the socket file system's is one.
    if (!S_ISSOCK(facts.stx_mode) || facts.stx_ino != inode || facts.stx_dev_major != device->first ||
        facts.stx_dev_minor != device->second) {
        return SocketTableKind::none;  // that socket is no longer held there
    }
    // There is no getxattr of a descriptor opened for its path: the name goes through this process's own
    // link to it, which leads to the pinned socket whatever the other process does meanwhile.
    const std::string path = "/proc/self/fd/" + std::to_string(pinned.get());
    char protocol[64];
    const ssize_t length = ::getxattr(path.c_str(), "system.sockprotoname", protocol, sizeof protocol);
    std::string_view text(protocol, length > 0 ? static_cast<size_t>(length) : 0);
    text = text.substr(0, text.find('\0'));
    return length > 0 ? socketTableKindOf(text) : SocketTableKind::unknown;
}

namespace {

// Follows the links of one lane: each socket's protocol name, or each file's type as the kernel keeps it
// (FUSE and NFS then ask their servers nothing).
void followLinks(int fdDir, LaneWork &work, bool sockets) {
    std::string name;
    for (const LaneWork::Link &link : work.links) {
        name = std::to_string(link.fd);
        if (sockets) {
            work.tables.push_back(socketTableAt(fdDir, name.c_str(), link.inode));
            continue;
        }
        struct statx st {};
        const bool known = ::statx(fdDir, name.c_str(), AT_STATX_DONT_SYNC | AT_NO_AUTOMOUNT, STATX_TYPE, &st) == 0 &&
                           (st.stx_mask & STATX_TYPE) != 0;
        work.modes.push_back(known ? st.stx_mode : 0);
    }
}

// The mount that descriptor `fd` of the list's process lies on; none when that cannot be told (the
// descriptor is closed, or its file system refuses this process, which will learn no kind of it either).
// statx follows /proc's link to the open file without looking its path up, and refreshes nothing, so that
// FUSE and NFS answer from what the kernel keeps. Kernels before 5.8 give no mount there: fdinfo names
// it, but the kernel formats that whole record, a line per lock the process holds on the file, before the
// first byte is read, so it is read only then.
std::optional<int64_t> mountOf(const ProcFs &procFs, const DescriptorList &list, int32_t fd,
                               std::optional<UniqueFd> &fdinfo, std::string &text) {
    const std::string name = std::to_string(fd);
    struct statx facts {};
    if (::statx(list.fdDir.get(), name.c_str(), AT_STATX_DONT_SYNC | AT_NO_AUTOMOUNT, STATX_MNT_ID, &facts) != 0) {
        return std::nullopt;
    }
    if ((facts.stx_mask & STATX_MNT_ID) != 0) {
        return static_cast<int64_t>(facts.stx_mnt_id);
    }
    if (!fdinfo) {
        fdinfo = procFs.openDir(list.folder + "/fdinfo");
    }
    if (!fdinfo->valid() || ProcFs::readFileAt(fdinfo->get(), name.c_str(), text, 4096) != 0) {
        return std::nullopt;
    }
    return fieldNumber(text, "mnt_id");
}

}  // namespace

std::unordered_map<int64_t, std::string> mountLanes(std::string_view mountInfo) {
    std::unordered_map<int64_t, std::string> lanes;
    while (!mountInfo.empty()) {
        const size_t end = mountInfo.find('\n');
        std::string_view line = mountInfo.substr(0, end);
        mountInfo = end == std::string_view::npos ? std::string_view() : mountInfo.substr(end + 1);
        // "ID PARENT MAJOR:MINOR ..."
        const size_t first = line.find(' ');
        const size_t second = first == std::string_view::npos ? first : line.find(' ', first + 1);
        const size_t third = second == std::string_view::npos ? second : line.find(' ', second + 1);
        if (third == std::string_view::npos) {
            continue;
        }
        int64_t id = 0;
        const auto [ptr, ec] = std::from_chars(line.data(), line.data() + first, id);
        if (ec != std::errc() || ptr != line.data() + first) {
            continue;
        }
        lanes.emplace(id, "dev " + std::string(line.substr(second + 1, third - second - 1)));
    }
    return lanes;
}

DescriptorFacts learnDescriptorFacts(const ProcFs &procFs, const DescriptorList &list,
                                     const DescriptorFactsOptions &options) {
    DescriptorFacts facts;
    if (options.kinds) {
        facts.kinds.assign(list.links.size(), nullptr);
    }
    std::unordered_map<std::string, std::shared_ptr<LaneWork>> work;
    std::unordered_map<int64_t, std::string> lanes;
    bool lanesRead = false;
    std::optional<UniqueFd> fdinfo;  // opened once it is needed
    std::string text;
    for (size_t i = 0; i < list.links.size(); ++i) {
        const DescriptorLink &link = list.links[i];
        const char *kind = kindOfText(link.target);
        if (kind != nullptr && std::string_view(kind) == "socket") {
            if (const auto inode = parseSocketInode(link.target)) {
                facts.sockets.push_back({*inode, SocketTableKind::unknown});
                auto &lane = work[kSocketLane];
                if (!lane) lane = std::make_shared<LaneWork>();
                lane->links.push_back({facts.sockets.size() - 1, link.fd, *inode});
            }
        }
        if (!options.kinds) {
            continue;
        }
        facts.kinds[i] = kind;
        if (kind != nullptr) {
            continue;
        }
        // A file: its lane is the device of the mount it lies on.
        if (!lanesRead) {
            lanesRead = true;
            if (procFs.readFile(list.folder + "/mountinfo", text, 4 * 1024 * 1024) == 0) {
                lanes = mountLanes(text);
            }
        }
        std::string lane = kUnknownDeviceLane;
        if (const auto mount = mountOf(procFs, list, link.fd, fdinfo, text)) {
            const auto it = lanes.find(*mount);
            // A mount the process's table does not show (detached since) is a lane of its own.
            lane = it != lanes.end() ? it->second : "mount " + std::to_string(*mount);
        }
        auto &laneWork = work[lane];
        if (!laneWork) laneWork = std::make_shared<LaneWork>();
        laneWork->links.push_back({i, link.fd, 0});
    }
    if (!work.empty()) {
        // The jobs share a descriptor of the fd folder of their own: they may outlive the list.
        auto fdDir = std::make_shared<UniqueFd>(::fcntl(list.fdDir.get(), F_DUPFD_CLOEXEC, 0));
        // A job that stalls counts against the process's owner alone, so that what one user's
        // descriptors hold up is that user's, never everybody's sockets or files.
        StallTolerantWorker::Party owner = StallTolerantWorker::kNoParty;
        if (procFs.readFile(list.folder + "/status", text, 64 * 1024) == 0) {
            if (const std::optional<uint32_t> uid = effectiveUidOf(text)) {
                owner = *uid;
            }
        }
        std::vector<StallTolerantWorker::LaneJob> jobs;
        std::vector<std::shared_ptr<LaneWork>> order;
        for (auto &[lane, laneWork] : work) {
            const bool sockets = lane == kSocketLane;
            jobs.push_back({lane,
                            [fdDir, laneWork = laneWork, sockets] { followLinks(fdDir->get(), *laneWork, sockets); },
                            owner});
            order.push_back(laneWork);
        }
        StallTolerantWorker &worker = options.worker != nullptr ? *options.worker : *StallTolerantWorker::shared();
        const std::vector<bool> finished = fdDir->valid() ? worker.runAllWithin(std::move(jobs), options.waitNs)
                                                          : std::vector<bool>(order.size(), false);
        for (size_t j = 0; j < order.size(); ++j) {
            if (!finished[j]) {
                continue;
            }
            const LaneWork &done = *order[j];
            for (size_t k = 0; k < done.links.size(); ++k) {
                const size_t index = done.links[k].index;
                if (k < done.tables.size()) {
                    facts.sockets[index].table = done.tables[k];
                } else if (k < done.modes.size() && done.modes[k] != 0) {
                    facts.kinds[index] = kindOfMode(done.modes[k]);
                }
            }
        }
    }
    for (const char *&kind : facts.kinds) {
        if (kind == nullptr) kind = "file";
    }
    return facts;
}

}  // namespace quillmoor::native
