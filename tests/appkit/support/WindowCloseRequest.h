// The user closes a window with its title bar's button: the window manager sends the window WM_DELETE_WINDOW,
// and the program decides what closing means. Tests on an X server without a window manager send it themselves.
#pragma once

#include <QString>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

#include "Platform/XcbAtom.h"

namespace quillmoor::appkit::testing {

// False when the display could not be reached or the message not sent.
inline bool askWindowToClose(const QString &display, xcb_window_t window) {
    xcb_connection_t *c = xcb_connect(display.toLocal8Bit().constData(), nullptr);
    bool sent = false;
    if (xcb_connection_has_error(c) == 0) {
        const xcb_atom_t protocols = internXcbAtom(c, "WM_PROTOCOLS");
        const xcb_atom_t deleteWindow = internXcbAtom(c, "WM_DELETE_WINDOW");
        if (protocols != XCB_ATOM_NONE && deleteWindow != XCB_ATOM_NONE) {
            xcb_client_message_event_t event;
            std::memset(&event, 0, sizeof event);
            event.response_type = XCB_CLIENT_MESSAGE;
            event.format = 32;
            event.window = window;
            event.type = protocols;
            event.data.data32[0] = deleteWindow;
            event.data.data32[1] = XCB_CURRENT_TIME;
            const xcb_void_cookie_t cookie = xcb_send_event_checked(c, 0, window, XCB_EVENT_MASK_NO_EVENT,
                                                                    reinterpret_cast<const char *>(&event));
            xcb_generic_error_t *error = xcb_request_check(c, cookie);
            sent = error == nullptr;
            std::free(error);
        }
    }
    xcb_disconnect(c);
    return sent;
}

}  // namespace quillmoor::appkit::testing
