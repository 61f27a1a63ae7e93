/*
 * Turns the running program's own path into an ordered list of places for a helper tool and takes
 * the first that holds an executable file. The choice itself works only on the places and the test
 * passed in; ourTool supplies the real ones from /proc/self/exe and the build's macros. Each
 * public path is worked out on first use and kept.
 */
#include "platform/ToolLocation.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "introspection/ExecutablePath.h"
#include "platform/ProcFs.h"

#ifndef QLM_NETSTAT_TOOL_PATH
#error "QLM_NETSTAT_TOOL_PATH must name the installed network tool"
#endif
#ifndef QLM_NETSTAT_BUILD_PATH
#error "QLM_NETSTAT_BUILD_PATH must name the network tool in the build tree"
#endif
#ifndef QLM_SAMPLE_TOOL_PATH
#error "QLM_SAMPLE_TOOL_PATH must name the installed call-stack sampler"
#endif
#ifndef QLM_SAMPLE_BUILD_PATH
#error "QLM_SAMPLE_BUILD_PATH must name the call-stack sampler in the build tree"
#endif
#ifndef QLM_BUILD_DIR
#error "QLM_BUILD_DIR must name the build tree"
#endif

namespace quillmoor::native {

namespace {

std::string parentOf(const std::string &path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return {};
    }
    // "/tool" gives "/", not an empty string, because empty tells locateTool that there is no
    // folder to search.
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

bool isInside(const std::string &path, const std::string &folder) {
    // The slash check keeps "/src/build2/app" out of "/src/build". `folder` must come without a
    // trailing slash, or nothing counts as inside it.
    return !folder.empty() && path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
           path[folder.size()] == '/';
}

}  // namespace

std::string locateTool(const std::string &toolName, const ToolPlaces &places,
                       const std::function<bool(const std::string &)> &isExecutable) {
    std::vector<std::string> candidates;
    if (const std::string dir = parentOf(places.programPath); !dir.empty()) {
        candidates.push_back(dir + "/" + toolName);
        // A program in /usr/bin leads to /usr/libexec/quillmoor/.
        candidates.push_back(parentOf(dir) + "/libexec/quillmoor/" + toolName);
        if (isInside(places.programPath, places.buildDir)) {
            candidates.push_back(places.builtToolPath);
        }
    }
    for (const std::string &candidate : candidates) {
        // A relative candidate would depend on the current directory, so it is passed over.
        if (!candidate.empty() && candidate.front() == '/' && isExecutable(candidate)) {
            return candidate;
        }
    }
    // Returned without asking isExecutable, so a caller can get a path where nothing is installed.
    return places.installedPath;
}

bool isExecutableFile(const std::string &path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

namespace {

std::string ourTool(const std::string &toolName, const char *builtPath, const char *installedPath) {
    std::string link;
    ToolPlaces places;
    // If the link cannot be read, programPath stays empty and locateTool goes straight to the
    // installed path.
    if (ProcFs::readLinkAt(AT_FDCWD, "/proc/self/exe", link) == 0) {
        places.programPath = executablePathFromLink(link);
    }
    places.buildDir = QLM_BUILD_DIR;
    places.builtToolPath = builtPath;
    places.installedPath = installedPath;
    return locateTool(toolName, places, isExecutableFile);
}

}  // namespace

// Never destroyed: a caller's thread may still ask while the program exits.
const std::string &networkToolPath() {
    // Concurrent first callers wait for a single lookup, whose answer then holds until the process
    // ends.
    static const std::string *const path =
        new std::string(ourTool("quillmoor-netstat", QLM_NETSTAT_BUILD_PATH, QLM_NETSTAT_TOOL_PATH));
    return *path;
}

const std::string &sampleToolPath() {
    static const std::string *const path =
        new std::string(ourTool("quillmoor-sample", QLM_SAMPLE_BUILD_PATH, QLM_SAMPLE_TOOL_PATH));
    return *path;
}

}  // namespace quillmoor::native
