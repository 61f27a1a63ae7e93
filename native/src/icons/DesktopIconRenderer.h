// Renders the icon of a desktop entry: its Icon= through the icon theme, into the private file store.
// A file already rendered for the same entry path and modification time is reused as it is.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "icons/IconFileStore.h"
#include "icons/IconRasterizer.h"
#include "icons/IconRenderer.h"
#include "icons/IconThemeLookup.h"

namespace quillmoor::native {

class DesktopIconRenderer final : public IconRenderer {
public:
    DesktopIconRenderer(std::string iconDirectory, IconThemeLookup lookup, uint32_t pixelSize);

    std::optional<std::string> render(const std::string &applicationPath) override;

    // "<hash of the path>-<modification time>.png", both as 16 lowercase hexadecimal digits.
    static std::string fileNameFor(const std::string &applicationPath, int64_t modificationTimeSec);

private:
    std::string iconDirectory_;
    IconThemeLookup lookup_;
    IconRasterizer rasterizer_;
    uint32_t pixelSize_;
    std::optional<IconFileStore> store_;  // opened on the worker, on first use
};

}  // namespace quillmoor::native
