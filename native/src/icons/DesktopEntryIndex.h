// Maps a process to its application: the Flatpak app it runs in, or the desktop entry whose program is
// the process's executable. The entries are indexed once and indexed again when their folders change.
// A rescan reads files of unknown size, so it builds a new index outside the lock and swaps it in: readers
// meanwhile answer from the index as it was, and only the very first build is waited for.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "icons/ApplicationResolver.h"
#include "icons/XdgDirectories.h"
#include "platform/Clock.h"

namespace quillmoor::native {

class DesktopEntryIndex final : public ApplicationResolver {
public:
    // Folder changes are looked for at most this often, so a poll over many new processes stats them once.
    static constexpr uint64_t kRecheckIntervalNs = 2'000'000'000u;

    // Reads one entry file, nothing when it is no regular file or larger than the limit.
    using EntryReader = std::function<std::optional<std::string>(const std::string &path, size_t maxBytes)>;

    DesktopEntryIndex(XdgDirectories dirs, const Clock &clock, EntryReader readEntry = {});

    std::string applicationPathFor(const ApplicationClues &clues) override;
    std::string applicationIdFor(const ApplicationClues &clues) override;

private:
    struct Match {
        std::string id;
        std::string path;
    };
    Match match(const ApplicationClues &clues);
    // What a folder looked like when indexed. The names matter as well as the time: file-system
    // timestamps are coarse, so a change right after a scan can keep the folder's modification time.
    struct FolderStamp {
        std::string path;
        int64_t mtimeSec = -1;  // -1: missing
        int64_t mtimeNsec = 0;
        uint64_t namesDigest = 0;
        bool operator==(const FolderStamp &) const = default;

        static FolderStamp of(const std::string &path);
    };

    // Everything one scan found; never changed once built.
    struct Index {
        std::vector<FolderStamp> stamps;
        std::unordered_map<std::string, std::string> pathById;        // desktop-file ID -> file, empty when unusable
        std::unordered_map<std::string, std::string> idByExecutable;  // canonical executable -> desktop-file ID
        std::unordered_map<std::string, std::string> idByFlatpak;     // X-Flatpak app ID -> desktop-file ID
    };

    std::shared_ptr<const Index> currentIndex();
    std::shared_ptr<const Index> build() const;
    void scanFolder(Index &index, const std::string &folder, const std::string &idPrefix, int depth) const;
    std::string resolveProgram(const std::string &program) const;

    XdgDirectories dirs_;
    const Clock &clock_;
    EntryReader readEntry_;

    std::mutex mutex_;  // guards the two below, held only to read or swap them
    std::shared_ptr<const Index> index_;
    uint64_t lastCheckNs_ = 0;
    std::mutex scanMutex_;  // one scan at a time (the enumeration may run from more than one engine)
};

}  // namespace quillmoor::native
