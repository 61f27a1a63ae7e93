// Which Flatpak app a process runs in. Flatpak writes the app's ID into /.flatpak-info at the root of
// the sandbox it builds (the place other tools read it from too), and names the systemd scope it moves
// the app into after it. A process's root folder may be a file system its owner serves and holds
// unanswered, so the file is looked for only on the lane of that folder's own device, never followed onto
// another device; the helper reads no process's root folder at all and takes the scope's name instead.
// Any user can give a scope that name, so it counts only for a process under a root folder of its own,
// as Flatpak runs every app.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/ProcFs.h"

namespace quillmoor::native {

// The app ID of the [Application] group of a /.flatpak-info text; empty when it names none.
std::string flatpakAppFromInfo(std::string_view text);
// The app ID of an "app-flatpak-ID-N.scope" in a /proc/PID/cgroup text; empty when none is named.
std::string flatpakAppFromCgroup(std::string_view text);

// Where this program learns the app: below the process's root folder unless told otherwise once, for
// good, at start-up.
enum class FlatpakAppSource : uint8_t { rootFolder, cgroup };
FlatpakAppSource flatpakAppSource() noexcept;
void readNoProcessRoots() noexcept;

// A process's root folder that is not this program's own, pinned as it was found.
struct ForeignRoot {
    UniqueFd fd;  // O_PATH: nothing is asked of its file system by holding it
    uint64_t device = 0;
    std::string lane;  // the executable worker's lane of that device
};

// The root folder of the process whose /proc folder `processDirFd` is, when it is not this program's
// own (a host process has nothing of its own below "/"); null when it is ours or cannot be looked at.
// Asks no file system anything: the link is the kernel's, and its device is taken without a sync.
std::shared_ptr<const ForeignRoot> foreignRootAt(int processDirFd);

// The app of the "app-flatpak-ID-N.scope" that the process whose /proc folder is `processDirFd` runs in,
// when that process runs under a root folder of its own (foreignRootAt); empty otherwise. Reads only the
// process's /proc files, nothing below its root.
std::string flatpakAppOfScope(int processDirFd);
// The same for a caller that has looked for that root folder already: `root` as foreignRootAt found it.
std::string flatpakAppOfScope(int processDirFd, const std::shared_ptr<const ForeignRoot> &root);

// The app ID in /.flatpak-info right below `root`, read only when that is a regular file on the root's
// own device (a link, or a mount of another file system on it, is not followed); empty otherwise.
// Looks the name up in the root folder, so it runs on the root's lane and may wait as long as that
// device does.
std::string flatpakAppBeneath(const ForeignRoot &root);

}  // namespace quillmoor::native
