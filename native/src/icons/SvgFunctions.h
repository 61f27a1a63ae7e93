// The calls of librsvg, cairo and GObject that SVG rendering makes, as the opened library provides them.
#pragma once

#include <cairo.h>
#include <librsvg/rsvg.h>

namespace quillmoor::native {

struct SvgFunctions {
    decltype(&rsvg_handle_new_from_data) newFromData = nullptr;
    decltype(&rsvg_handle_render_document) renderDocument = nullptr;
    decltype(&g_object_unref) objectUnref = nullptr;
    decltype(&g_error_free) errorFree = nullptr;
    decltype(&cairo_image_surface_create) surfaceCreate = nullptr;
    decltype(&cairo_surface_status) surfaceStatus = nullptr;
    decltype(&cairo_surface_flush) surfaceFlush = nullptr;
    decltype(&cairo_image_surface_get_data) surfaceData = nullptr;
    decltype(&cairo_image_surface_get_stride) surfaceStride = nullptr;
    decltype(&cairo_surface_destroy) surfaceDestroy = nullptr;
    decltype(&cairo_create) contextCreate = nullptr;
    decltype(&cairo_destroy) contextDestroy = nullptr;
};

}  // namespace quillmoor::native
