// Where our own helper programs (the network tool, the call-stack sampler) are: next to the running
// program first (a build tree, or the installed <prefix>/bin beside <prefix>/libexec/quillmoor), then
// the tool in the build tree this library was built in when the program runs from that tree, then the
// configured install path. PATH is never searched: a tool runs with our rights and must be ours.
#pragma once

#include <functional>
#include <string>

namespace quillmoor::native {

struct ToolPlaces {
    std::string programPath;    // the running executable, resolved (from /proc/self/exe)
    std::string buildDir;       // the build tree this library was configured in
    std::string builtToolPath;  // the tool inside that build tree
    std::string installedPath;  // the configured install path
};

// The first candidate for `toolName` that `isExecutable` accepts, else the installed path (whose
// absence the caller then reports, naming it).
std::string locateTool(const std::string &toolName, const ToolPlaces &places,
                       const std::function<bool(const std::string &)> &isExecutable);

// A regular file that this process may execute.
bool isExecutableFile(const std::string &path);

// The tools of this program, each looked up once.
const std::string &networkToolPath();
const std::string &sampleToolPath();

}  // namespace quillmoor::native
