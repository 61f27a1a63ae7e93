// Which lane of the executable-file worker a file's work goes to: the device the file lives on, found
// without asking that device's file system anything, since it may be the one that stopped answering.
// The text of a link or path (chosen by whoever named the file) never picks the lane.
#pragma once

#include <string>
#include <string_view>

namespace quillmoor::native {

// The lane for a file whose device cannot be found: one that is gone, or not ours to look at, whose
// open fails at once.
inline constexpr const char *kUnknownDeviceLane = "dev ?";

// The lane of the sockets a process holds, on the kernel's socket file system, which no user serves;
// it is one of the worker's reserved lanes, so that a look that overruns there holds back only its party.
inline constexpr const char *kSocketLane = "sockfs";

// The lane of a device by its numbers, as every lane of a device is named.
std::string deviceLane(unsigned major, unsigned minor);

// The lane of the executable a process runs, from its folder below /proc: "exe" is looked at through
// the kernel's own facts only (a stat that does not refresh them).
std::string executableLaneAt(int processDirFd);

// The lane of a file this process names by path, by its device as a stat that refreshes nothing finds
// it; for files of the program's own view only (the installed programs), never for a path a process
// chose.
std::string executableLaneOfOwnFile(const char *path);

// The lane of a file named by path: the device of the mount the path lies under, from `mountInfo`
// (the text of /proc/self/mountinfo). The path is not walked, so a link in it may mislead; the lane
// then is merely another device's.
std::string executableLaneOfPath(std::string_view path, std::string_view mountInfo);
// The same with this process's own mount table.
std::string executableLaneOfPath(std::string_view path);

}  // namespace quillmoor::native
