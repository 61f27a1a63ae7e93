// The private folder of rendered icons: created 0700 below the user's cache folder, opened without
// following links, written through a temporary name and a rename so a half-written file is never seen.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ProcFs.h"

namespace quillmoor::native {

class IconFileStore {
public:
    // Opens (creating as needed) parent/quillmoor/icons/v1. Absent when a folder of ours is a link, is not
    // a folder, or belongs to another user. Folders of ours that others could write to are made 0700.
    static std::optional<IconFileStore> open(const std::string &parent);

    const std::string &folder() const { return folder_; }
    std::string pathOf(std::string_view name) const { return folder_ + "/" + std::string(name); }
    // A complete icon of that name exists (a regular, non-empty file, not a link).
    bool has(std::string_view name) const;
    // Writes the bytes under a temporary name, then renames it into place. False on any failure.
    bool publish(std::string_view name, std::string_view bytes) const;

private:
    IconFileStore(UniqueFd fd, std::string folder) : fd_(std::move(fd)), folder_(std::move(folder)) {}

    UniqueFd fd_;
    std::string folder_;
};

}  // namespace quillmoor::native
