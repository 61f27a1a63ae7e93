// Brings a process's top-level window forward. On X11 the window manager's client list
// (_NET_CLIENT_LIST) and each window's _NET_WM_PID find the window, and a _NET_ACTIVE_WINDOW request
// raises it; elsewhere (Wayland, no display, an X server without an EWMH window manager) there is no such
// means and the action is unavailable.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

struct xcb_connection_t;

namespace quillmoor::appkit {

class WindowActivator {
public:
    virtual ~WindowActivator() = default;
    // Asked each time a menu is built: a window manager may start or end while the program runs.
    virtual bool isAvailable() const = 0;
    // The client windows whose _NET_WM_PID is `pid`, in the window manager's order.
    virtual std::vector<uint32_t> windowsOf(int32_t pid) const = 0;
    // Raises the first of them; false when the process has no window or nothing can be raised here.
    virtual bool activate(int32_t pid) = 0;

    // Over the application's own X connection when it runs on X11, else the unavailable one.
    static std::unique_ptr<WindowActivator> forApplication();
    // Over `connection`, which must outlive the activator.
    static std::unique_ptr<WindowActivator> forConnection(xcb_connection_t *connection);
    static std::unique_ptr<WindowActivator> unavailable();
};

}  // namespace quillmoor::appkit
