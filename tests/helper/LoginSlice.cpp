/*
 * Finds the cgroup hierarchies mounted here, makes a login user's slice in each one it uses, and
 * moves the calling process in and out of those slices around a callback. The constructor pairs
 * each mount with the cgroup the process is in at that moment, and within() later writes the pid
 * back to that place. The list of hierarchies keeps only those whose slice this object made
 * itself, so the destructor removes no one else's. Callers check unavailable() before they use
 * within().
 */
#include "LoginSlice.h"

#include <cerrno>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace quillmoor::helpertest {
namespace {

// Compares whole items between commas, so "name=systemd" does not match an item that merely begins
// with it.
bool hasOption(const std::string &options, const std::string &wanted) {
    std::istringstream in(options);
    for (std::string option; std::getline(in, option, ',');) {
        if (option == wanted) return true;
    }
    return false;
}

// The test's own cgroup in the hierarchy that /proc/self/cgroup lists with `controllers` ("" for the
// unified one), or nothing.
std::optional<std::string> ownCgroup(const std::string &controllers) {
    std::ifstream in("/proc/self/cgroup");
    for (std::string line; std::getline(in, line);) {
        const auto first = line.find(':');
        const auto second = first == std::string::npos ? std::string::npos : line.find(':', first + 1);
        if (second == std::string::npos) continue;
        const std::string listed = line.substr(first + 1, second - first - 1);
        // For "0::/x" the second colon is at 2, so the three characters "0::" are compared; a line
        // starting "10::" fails. For "9:name=systemd:/a" the colons are at 1 and 14, and "/a" is
        // returned.
        if (controllers.empty() ? line.compare(0, second + 1, "0::") == 0 : hasOption(listed, controllers)) {
            return line.substr(second + 1);
        }
    }
    return std::nullopt;
}

bool writeText(const std::string &path, const std::string &text) {
    std::ofstream out(path);
    out << text;
    // The stream buffers, so a write the kernel refuses shows in its state only after the flush.
    out.flush();
    return static_cast<bool>(out);
}

}  // namespace

LoginSlice::LoginSlice(uid_t user) : user_(user) {
    if (::geteuid() != 0) {
        unavailable_ = "making cgroups needs root";
        return;
    }
    // Each mount whose root is the hierarchy's own: mount id, parent, device, root, mount point, options,
    // optional fields, "-", file system type, source, super options.
    std::ifstream mounts("/proc/self/mountinfo");
    bool unified = false;
    bool named = false;
    for (std::string line; std::getline(mounts, line);) {
        std::istringstream fields(line);
        std::string id, parent, device, root, point, options, field;
        fields >> id >> parent >> device >> root >> point >> options;
        // The number of optional fields varies, so the type can only be found after the "-".
        while (fields >> field && field != "-") {
        }
        std::string type, source, superOptions;
        fields >> type >> source >> superOptions;
        // A mount of a mere subtree would not have the paths of /proc/self/cgroup below it.
        if (root != "/") continue;
        std::optional<std::string> home;
        if (type == "cgroup2" && !unified) {
            home = ownCgroup("");
            unified = home.has_value();
        } else if (type == "cgroup" && hasOption(superOptions, "name=systemd") && !named) {
            home = ownCgroup("name=systemd");
            named = home.has_value();
        }
        if (home) hierarchies_.push_back({point, *home});
    }
    if (hierarchies_.empty()) {
        unavailable_ = "no unified or name=systemd cgroup hierarchy is mounted here";
        return;
    }
    for (std::size_t i = 0; i < hierarchies_.size(); ++i) {
        Hierarchy &hierarchy = hierarchies_[i];
        const std::string top = hierarchy.mount + "/user.slice";
        if (::mkdir(top.c_str(), 0755) == 0) {
            hierarchy.madeTop = true;
        } else if (errno != EEXIST) {
            unavailable_ = "cannot make " + top + ": errno " + std::to_string(errno);
            // Earlier entries stay for the destructor to remove; a failure at i = 1 keeps entry 0.
            hierarchies_.resize(i);
            return;
        }
        // A slice that exists already is somebody's: it is not the test's to fill or remove.
        if (::mkdir(slicePath(hierarchy).c_str(), 0755) != 0) {
            unavailable_ = "cannot make " + slicePath(hierarchy) + ": errno " + std::to_string(errno);
            // This entry is dropped next, so the destructor would never remove its user.slice.
            if (hierarchy.madeTop) ::rmdir(top.c_str());
            hierarchies_.resize(i);
            return;
        }
    }
}

LoginSlice::~LoginSlice() {
    // The slice goes before its parent, as rmdir refuses a cgroup that still has children.
    for (const Hierarchy &hierarchy : hierarchies_) {
        ::rmdir(slicePath(hierarchy).c_str());
        // Another test may hold a slice of its own there: then user.slice stays.
        if (hierarchy.madeTop) ::rmdir((hierarchy.mount + "/user.slice").c_str());
    }
}

std::string LoginSlice::slicePath(const Hierarchy &hierarchy) const {
    return hierarchy.mount + "/user.slice/user-" + std::to_string(user_) + ".slice";
}

void LoginSlice::within(const std::function<void()> &fork) {
    const std::string self = std::to_string(::getpid());
    for (const Hierarchy &hierarchy : hierarchies_) {
        if (!writeText(slicePath(hierarchy) + "/cgroup.procs", self)) std::abort();
    }
    fork();
    // The process must leave, or the slice could not be removed. A home of "/" gives a double
    // slash, which resolves to the same file.
    for (const Hierarchy &hierarchy : hierarchies_) {
        if (!writeText(hierarchy.mount + hierarchy.home + "/cgroup.procs", self)) std::abort();
    }
}

}  // namespace quillmoor::helpertest
