// Desktop-file IDs follow the XDG rules: the path below an applications folder with "/" turned into "-",
// and an ID found in an earlier data folder hides the same ID in later ones (Hidden=true included).
#include "icons/DesktopEntryIndex.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstring>
#include <cstdlib>
#include <dirent.h>
#include <string_view>
#include <sys/stat.h>

#include "icons/DesktopEntry.h"
#include "icons/RegularFile.h"
#include "icons/SipHash13.h"
#include "platform/DebugLog.h"

namespace quillmoor::native {
namespace {

constexpr size_t kMaxEntryBytes = 256u * 1024u;
// The applications folder itself is depth 0, so folders down to depth 4 are read. The limit also
// ends the descent when a symbolic link leads back to a parent, since stat follows links.
constexpr int kMaxFolderDepth = 4;

// Programs that start other programs: a process running one of them is not that entry's application.
constexpr std::array<std::string_view, 17> kLaunchers = {
    "env",    "sh",   "bash",  "dash",    "zsh",   "flatpak", "snap", "gtk-launch", "xdg-open",
    "pkexec", "sudo", "python", "python3", "perl", "ruby",    "java", "node"};

// Compares the last path component exactly: /usr/bin/python3 counts as a launcher, python3.11 does
// not.
bool isLauncher(std::string_view program) {
    const size_t slash = program.rfind('/');
    const std::string_view base = slash == std::string_view::npos ? program : program.substr(slash + 1);
    return std::find(kLaunchers.begin(), kLaunchers.end(), base) != kLaunchers.end();
}

// Resolves symbolic links, so a program named through a link and through its target gives the same
// key. Empty when the path cannot be resolved.
std::string canonical(const std::string &path) {
    char buffer[PATH_MAX];
    if (::realpath(path.c_str(), buffer) == nullptr) return {};
    return buffer;
}

// An entry that cannot be used never matches; the debug line says which and why, for the user who
// wonders why an application shows no icon.
void skipped(const std::string &path, std::string_view why) {
    // Checked first, so no text is put together when nobody listens.
    if (!debugLogListened()) return;
    std::string line = "desktop entry ";
    line += path;
    line += " skipped: ";
    line += why;
    debugLog("applications", line);
}

}  // namespace

DesktopEntryIndex::FolderStamp DesktopEntryIndex::FolderStamp::of(const std::string &path) {
    FolderStamp stamp{path};
    struct stat st {};
    // A missing folder still gets a stamp, with mtimeSec at -1; once the folder appears its stamp
    // differs and brings on a rebuild.
    if (::stat(path.c_str(), &st) != 0) return stamp;
    stamp.mtimeSec = st.st_mtim.tv_sec;
    stamp.mtimeNsec = st.st_mtim.tv_nsec;
    if (DIR *dir = ::opendir(path.c_str())) {
        // A sum does not depend on the order the folder lists its names in.
        while (const dirent *entry = ::readdir(dir)) stamp.namesDigest += sipHash13(entry->d_name);
        ::closedir(dir);
    }
    return stamp;
}

DesktopEntryIndex::DesktopEntryIndex(XdgDirectories dirs, const Clock &clock, EntryReader readEntry)
    : dirs_(std::move(dirs)),
      clock_(clock),
      readEntry_(readEntry ? std::move(readEntry) : EntryReader(readRegularFile)) {}

std::string DesktopEntryIndex::applicationPathFor(const ApplicationClues &clues) { return match(clues).path; }

std::string DesktopEntryIndex::applicationIdFor(const ApplicationClues &clues) { return match(clues).id; }

// Tries the clues from the most to the least specific: an entry with this X-Flatpak value, then an
// entry whose ID is the app ID, then the executable path. The shared pointer keeps the index alive
// for the whole lookup, even if another thread swaps in a new one meanwhile.
DesktopEntryIndex::Match DesktopEntryIndex::match(const ApplicationClues &clues) {
    const std::string &flatpakApp = clues.flatpakApp;
    const std::string &executablePath = clues.executablePath;
    const std::shared_ptr<const Index> index = currentIndex();
    // An ID with an empty path is known but unusable, so it gives an empty match. Since the
    // callers below return that result at once, a Flatpak app found this way does not go on to the
    // executable lookup.
    const auto entry = [&index](const std::string &id) -> Match {
        const auto it = index->pathById.find(id);
        return it != index->pathById.end() && !it->second.empty() ? Match{id, it->second} : Match{};
    };
    if (!flatpakApp.empty()) {
        if (auto it = index->idByFlatpak.find(flatpakApp); it != index->idByFlatpak.end()) return entry(it->second);
        if (index->pathById.contains(flatpakApp)) return entry(flatpakApp);
    }
    if (executablePath.empty()) return {};
    // Compared as given, while the keys are canonical paths, so the clue has to be a resolved path
    // to match.
    if (auto it = index->idByExecutable.find(executablePath); it != index->idByExecutable.end()) return entry(it->second);
    return {};
}

// Where both locks are needed, scanMutex_ is taken first and mutex_ inside it. Folders are read
// with mutex_ released, so callers that already have an index do not wait for the disk. Keep that
// order: taking them the other way round could deadlock.
std::shared_ptr<const DesktopEntryIndex::Index> DesktopEntryIndex::currentIndex() {
    std::shared_ptr<const Index> current;
    {
        std::lock_guard lock(mutex_);
        if (index_ && clock_.monotonicNanos() - lastCheckNs_ < kRecheckIntervalNs) return index_;
        current = index_;
    }
    if (!current) {
        // Nothing to answer from yet: wait for the first build, whoever started it.
        std::lock_guard scan(scanMutex_);
        {
            std::lock_guard lock(mutex_);
            // Another thread may have finished the first build while this one waited for
            // scanMutex_.
            if (index_) return index_;
        }
        std::shared_ptr<const Index> built = build();
        std::lock_guard lock(mutex_);
        index_ = built;
        // The interval counts from the end of the build, so a slow first scan is not followed by a
        // check right away.
        lastCheckNs_ = clock_.monotonicNanos();
        return built;
    }
    std::unique_lock scan(scanMutex_, std::try_to_lock);
    if (!scan.owns_lock()) return current;  // someone is looking: answer from what there is meanwhile
    {
        std::lock_guard lock(mutex_);
        const uint64_t now = clock_.monotonicNanos();
        if (now - lastCheckNs_ < kRecheckIntervalNs) return index_;  // looked at while this one waited
        // Set before the folders are looked at, so the interval starts with this check whether or
        // not it finds a change.
        lastCheckNs_ = now;
        // Read again, because another thread may have swapped in a newer index since the first
        // look; comparing the old stamps would rebuild for nothing.
        current = index_;
    }
    for (const FolderStamp &old : current->stamps) {
        // One differing folder is enough to rebuild the whole index, as a change in an early
        // folder can hide or reveal IDs in later ones. The stamps include the subfolders that were
        // scanned.
        if (!(FolderStamp::of(old.path) == old)) {
            std::shared_ptr<const Index> built = build();
            std::lock_guard lock(mutex_);
            index_ = built;
            return built;
        }
    }
    return current;
}

// The search path's order sets precedence: folders scanned earlier claim their IDs, executables
// and Flatpak IDs first.
std::shared_ptr<const DesktopEntryIndex::Index> DesktopEntryIndex::build() const {
    auto index = std::make_shared<Index>();
    for (const std::string &dataDir : dirs_.dataSearchPath()) scanFolder(*index, dataDir + "/applications", "", 0);
    return index;
}

// Adds one folder to the index and calls itself for subfolders, carrying the ID prefix along:
// kde/viewer.desktop below applications is read with the prefix "kde-" and gets the ID kde-viewer.
void DesktopEntryIndex::scanFolder(Index &index, const std::string &folder, const std::string &idPrefix,
                                   int depth) const {
    // The stamp is taken before the names are listed. A name added in between is then missing from
    // the stamp, so the next check sees a difference and scans again; taken afterwards, the stamp
    // could hide the miss.
    index.stamps.push_back(FolderStamp::of(folder));
    DIR *dir = index.stamps.back().mtimeSec >= 0 ? ::opendir(folder.c_str()) : nullptr;
    if (dir == nullptr) return;
    std::vector<std::string> names;
    while (const dirent *entry = ::readdir(dir)) {
        if (entry->d_name[0] != '.') names.emplace_back(entry->d_name);
    }
    ::closedir(dir);
    // Folders list names in no fixed order. Sorting makes it repeatable which of two entries with
    // the same executable is met first and wins.
    std::sort(names.begin(), names.end());

    for (const std::string &name : names) {
        const std::string path = folder + "/" + name;
        struct stat entrySt {};
        // Follows symbolic links, so a linked entry counts as its target and a dangling link is
        // skipped here.
        if (::stat(path.c_str(), &entrySt) != 0) {
            skipped(path, std::strerror(errno));
            continue;
        }
        if (S_ISDIR(entrySt.st_mode)) {
            if (depth < kMaxFolderDepth) scanFolder(index, path, idPrefix + name + "-", depth + 1);
            continue;
        }
        static constexpr std::string_view kSuffix = ".desktop";
        if (name.size() <= kSuffix.size() || name.compare(name.size() - kSuffix.size(), kSuffix.size(), kSuffix) != 0) {
            continue;
        }
        const std::string id = idPrefix + name.substr(0, name.size() - kSuffix.size());
        // An ID seen in an earlier folder hides this one, whatever that earlier entry held.
        auto [slot, inserted] = index.pathById.try_emplace(id);
        if (!inserted) continue;
        const auto text = readEntry_(path, kMaxEntryBytes);
        if (!text) {
            skipped(path, "not a readable regular file of at most " + std::to_string(kMaxEntryBytes / 1024) + " KiB");
            continue;
        }
        const auto entry = DesktopEntry::parse(*text);
        if (!entry) {
            skipped(path, "no [Desktop Entry] group");
            continue;
        }
        if (entry->hidden || entry->type != "Application") continue;
        // Until this point the slot holds an empty path, so an entry that was unreadable, hidden
        // or of another type still blocks its ID in later folders.
        slot->second = path;
        if (!entry->flatpakId.empty()) index.idByFlatpak.try_emplace(entry->flatpakId, id);
        const std::string executable = resolveProgram(entry->program());
        // try_emplace keeps the first entry for an executable. An entry whose program cannot be
        // resolved stays reachable by its ID.
        if (!executable.empty()) index.idByExecutable.try_emplace(executable, id);
    }
}

// Turns a program as written in an entry into a canonical executable path. A bare name is searched
// in programDirs and the first match decides; a relative path with a slash gives nothing, as there
// is no folder to start from.
std::string DesktopEntryIndex::resolveProgram(const std::string &program) const {
    if (program.empty() || isLauncher(program)) return {};
    if (program.front() == '/') return canonical(program);
    if (program.find('/') != std::string::npos) return {};
    for (const std::string &dir : dirs_.programDirs) {
        const std::string candidate = dir + "/" + program;
        struct stat st {};
        // One execute bit of owner, group or others is enough; whether this user may run the file
        // is not asked.
        if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0111) != 0) {
            return canonical(candidate);
        }
    }
    return {};
}

}  // namespace quillmoor::native
