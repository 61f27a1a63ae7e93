// Runs on the icon worker only: file reads, theme lookups and rendering never touch the polling thread.
#include "icons/DesktopIconRenderer.h"

#include <cstdio>
#include <sys/stat.h>

#include "icons/DesktopEntry.h"
#include "icons/FileUri.h"
#include "icons/RegularFile.h"
#include "icons/SipHash13.h"

namespace quillmoor::native {
namespace {

constexpr size_t kMaxEntryBytes = 256u * 1024u;

}  // namespace

DesktopIconRenderer::DesktopIconRenderer(std::string iconDirectory, IconThemeLookup lookup, uint32_t pixelSize)
    : iconDirectory_(std::move(iconDirectory)), lookup_(std::move(lookup)), rasterizer_(pixelSize), pixelSize_(pixelSize) {}

// The time is part of the name, so a changed entry gets a new file instead of the old picture. A
// time of 255 gives the second half 00000000000000ff. The name takes 37 characters, well within
// the buffer.
std::string DesktopIconRenderer::fileNameFor(const std::string &applicationPath, int64_t modificationTimeSec) {
    std::string keyed = applicationPath;
    keyed.push_back('\xFF');
    char name[64];
    std::snprintf(name, sizeof name, "%016llx-%016llx.png", static_cast<unsigned long long>(sipHash13(keyed)),
                  static_cast<unsigned long long>(modificationTimeSec));
    return name;
}

// Each step that fails ends in an absent result, and the next call starts over, including opening
// the store.
std::optional<std::string> DesktopIconRenderer::render(const std::string &applicationPath) {
    if (!store_) store_ = IconFileStore::open(iconDirectory_);
    if (!store_) return std::nullopt;
    struct stat st {};
    // A failed stat or a time at or before the epoch counts as 0, so the name can still be formed.
    const int64_t mtime = ::stat(applicationPath.c_str(), &st) == 0 && st.st_mtim.tv_sec > 0 ? st.st_mtim.tv_sec : 0;
    const std::string name = fileNameFor(applicationPath, mtime);
    // A hit here saves reading the entry, searching the theme and rendering.
    if (store_->has(name)) return fileUri(store_->pathOf(name));

    const auto text = readRegularFile(applicationPath, kMaxEntryBytes);
    if (!text) return std::nullopt;
    const auto entry = DesktopEntry::parse(*text);
    if (!entry || entry->icon.empty()) return std::nullopt;
    const auto source = lookup_.find(entry->icon, static_cast<int>(pixelSize_));
    if (!source) return std::nullopt;
    const auto png = rasterizer_.renderFile(*source);
    // The URI is given out only after publishing succeeded.
    if (!png || !store_->publish(name, *png)) return std::nullopt;
    return fileUri(store_->pathOf(name));
}

}  // namespace quillmoor::native
