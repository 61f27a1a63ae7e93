// The private folder of rendered icons: "v1" inside the icon directory, both ours and 0700, opened
// without following links; files are written through a temporary name and a rename so a half-written
// icon is never seen.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ProcFs.h"

namespace quillmoor::native {

class IconFileStore {
public:
    // Opens iconDirectory/v1, creating missing folders 0700. Absent when the icon directory or v1 is a
    // link or another user's, or when a folder above it could be changed by someone other than us or
    // root (writable by others without the sticky bit, or a link owned by another user). Our own
    // folders that others could write to are made 0700.
    static std::optional<IconFileStore> open(const std::string &iconDirectory);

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
