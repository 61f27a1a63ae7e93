// Where the network tool is: next to the running program first (a build tree, or the installed
// <prefix>/bin beside <prefix>/libexec/quillmoor), then the configured install path. PATH is never
// searched: the tool runs with our rights and must be the one we built.
#pragma once

#include <functional>
#include <string>

namespace quillmoor::native {

struct NetworkToolPlaces {
    std::string programPath;    // the running executable, resolved (from /proc/self/exe)
    std::string buildDir;       // the build tree this library was configured in
    std::string builtToolPath;  // the tool inside that build tree
    std::string installedPath;  // the configured install path
};

// The first candidate that `isExecutable` accepts, else the installed path (whose absence the sampler
// then reports as a missing tool).
std::string locateNetworkTool(const NetworkToolPlaces &places,
                              const std::function<bool(const std::string &)> &isExecutable);

// A regular file that this process may execute.
bool isExecutableFile(const std::string &path);

// The tool for this program, looked up once.
const std::string &networkToolPath();

}  // namespace quillmoor::native
