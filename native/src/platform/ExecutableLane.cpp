#include "platform/ExecutableLane.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include "platform/ProcFs.h"

namespace quillmoor::native {
namespace {

// A mount point as mountinfo writes it: space, tab, newline and backslash as three octal digits.
std::string unescaped(std::string_view field) {
    std::string out;
    out.reserve(field.size());
    for (size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size() && field[i + 1] >= '0' && field[i + 1] <= '3' &&
            field[i + 2] >= '0' && field[i + 2] <= '7' && field[i + 3] >= '0' && field[i + 3] <= '7') {
            out.push_back(static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0')));
            i += 3;
        } else {
            out.push_back(field[i]);
        }
    }
    return out;
}

bool covers(std::string_view mountPoint, std::string_view path) {
    if (mountPoint == "/") {
        return !path.empty() && path.front() == '/';
    }
    return path.substr(0, mountPoint.size()) == mountPoint &&
           (path.size() == mountPoint.size() || path[mountPoint.size()] == '/');
}

}  // namespace

std::string deviceLane(unsigned major, unsigned minor) {
    return "dev " + std::to_string(major) + ":" + std::to_string(minor);
}

std::string executableLaneAt(int processDirFd) {
    // No attribute is asked for and nothing is synchronised: the device comes from the mount alone, so
    // a FUSE or NFS server is not asked, whatever state it is in.
    struct statx facts {};
    if (::statx(processDirFd, "exe", AT_STATX_DONT_SYNC | AT_NO_AUTOMOUNT, 0, &facts) != 0) {
        return kUnknownDeviceLane;
    }
    return deviceLane(facts.stx_dev_major, facts.stx_dev_minor);
}

std::string executableLaneOfOwnFile(const char *path) {
    struct statx facts {};
    if (::statx(AT_FDCWD, path, AT_STATX_DONT_SYNC | AT_NO_AUTOMOUNT, 0, &facts) != 0) {
        return kUnknownDeviceLane;
    }
    return deviceLane(facts.stx_dev_major, facts.stx_dev_minor);
}

std::string executableLaneOfPath(std::string_view path, std::string_view mountInfo) {
    std::string lane = kUnknownDeviceLane;
    size_t best = 0;
    while (!mountInfo.empty()) {
        const size_t end = mountInfo.find('\n');
        std::string_view line = mountInfo.substr(0, end);
        mountInfo = end == std::string_view::npos ? std::string_view() : mountInfo.substr(end + 1);
        // "ID PARENT MAJOR:MINOR ROOT MOUNT-POINT ..."
        std::string_view fields[5];
        size_t count = 0;
        while (count < 5 && !line.empty()) {
            const size_t space = line.find(' ');
            fields[count++] = line.substr(0, space);
            line = space == std::string_view::npos ? std::string_view() : line.substr(space + 1);
        }
        if (count < 5) {
            continue;
        }
        const std::string mountPoint = unescaped(fields[4]);
        // The longest mount point that covers the path; of equal ones the last, which lies on top.
        if (covers(mountPoint, path) && mountPoint.size() >= best) {
            best = mountPoint.size();
            lane = "dev " + std::string(fields[2]);
        }
    }
    return lane;
}

std::string executableLaneOfPath(std::string_view path) {
    std::string mountInfo;
    if (ProcFs::readFileAt(AT_FDCWD, "/proc/self/mountinfo", mountInfo, 4 * 1024 * 1024) != 0) {
        return kUnknownDeviceLane;
    }
    return executableLaneOfPath(path, mountInfo);
}

}  // namespace quillmoor::native
