// dlopen rather than linking: the icon worker is the only user, and most runs find their icons as PNG files
// or in the cache.
#include "icons/SvgLibrary.h"

#include <dlfcn.h>

#include <type_traits>

#include "icons/SvgFunctions.h"
#include "platform/DebugLog.h"

namespace quillmoor::native {

SvgLibrary::SvgLibrary(std::string fileName) : fileName_(std::move(fileName)) {}

SvgLibrary::~SvgLibrary() = default;

SvgLibrary &SvgLibrary::system() {
    static SvgLibrary *const library = new SvgLibrary("librsvg-2.so.2");
    return *library;
}

const SvgFunctions *SvgLibrary::functions() {
    std::call_once(once_, [this] { load(); });
    const std::lock_guard lock(mutex_);
    return loaded_ ? functions_.get() : nullptr;
}

std::string SvgLibrary::failure() {
    std::call_once(once_, [this] { load(); });
    const std::lock_guard lock(mutex_);
    return failure_;
}

bool SvgLibrary::isLoaded() {
    const std::lock_guard lock(mutex_);
    return loaded_;
}

void SvgLibrary::load() {
    std::string failure;
    SvgFunctions found;
    // Searches the library and what it depends on, so cairo's and GObject's calls resolve through it too.
    void *handle = ::dlopen(fileName_.c_str(), RTLD_LAZY | RTLD_LOCAL);
    if (handle == nullptr) {
        const char *reason = ::dlerror();
        failure = reason != nullptr ? reason : fileName_ + ": cannot be opened";
    } else {
        const auto resolve = [&](auto &slot, const char *symbol) {
            if (!failure.empty()) return;
            void *address = ::dlsym(handle, symbol);
            if (address == nullptr) {
                failure = fileName_ + ": no symbol " + symbol;
                return;
            }
            slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(address);
        };
        resolve(found.newFromData, "rsvg_handle_new_from_data");
        resolve(found.renderDocument, "rsvg_handle_render_document");
        resolve(found.objectUnref, "g_object_unref");
        resolve(found.errorFree, "g_error_free");
        resolve(found.surfaceCreate, "cairo_image_surface_create");
        resolve(found.surfaceStatus, "cairo_surface_status");
        resolve(found.surfaceFlush, "cairo_surface_flush");
        resolve(found.surfaceData, "cairo_image_surface_get_data");
        resolve(found.surfaceStride, "cairo_image_surface_get_stride");
        resolve(found.surfaceDestroy, "cairo_surface_destroy");
        resolve(found.contextCreate, "cairo_create");
        resolve(found.contextDestroy, "cairo_destroy");
        // Kept open for the rest of the run even when a symbol is missing: unloading GObject-based libraries
        // is not safe.
    }
    if (!failure.empty()) debugLog("icons", "SVG icons cannot be rendered: " + failure);
    const std::lock_guard lock(mutex_);
    loaded_ = failure.empty();
    if (loaded_) functions_ = std::make_unique<SvgFunctions>(found);
    failure_ = std::move(failure);
}

}  // namespace quillmoor::native
