/*
 * Reads window manager and client properties from the X server to find a process's windows, and
 * asks the window manager to bring the first one forward. Factories choose between a version over
 * an xcb connection and one that refuses every request. The xcb version looks its atoms up once,
 * in the constructor, but reads properties afresh on each call, so window managers and windows may
 * come and go. A failed read and a missing property both come out as an empty list, which leads to
 * a false answer.
 */
#include "Platform/WindowActivator.h"

#include <QGuiApplication>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>

#include "Platform/XcbAtom.h"

namespace quillmoor::appkit {
namespace {

// Gives callers an object to ask where X11 cannot be used, so they need no null check.
class UnavailableWindowActivator final : public WindowActivator {
public:
    bool isAvailable() const override { return false; }
    std::vector<uint32_t> windowsOf(int32_t) const override { return {}; }
    bool activate(int32_t) override { return false; }
};

class XcbWindowActivator final : public WindowActivator {
public:
    explicit XcbWindowActivator(xcb_connection_t *connection) : connection_(connection) {
        const xcb_setup_t *setup = xcb_get_setup(connection_);
        // The setup data belongs to the connection and is not freed here; the root is that of the
        // first screen.
        root_ = xcb_setup_roots_iterator(setup).data->root;
        // Made when missing: a window manager that starts later uses the same atoms.
        clientList_ = atom("_NET_CLIENT_LIST");
        wmPid_ = atom("_NET_WM_PID");
        activeWindow_ = atom("_NET_ACTIVE_WINDOW");
        supported_ = atom("_NET_SUPPORTED");
        wmCheck_ = atom("_NET_SUPPORTING_WM_CHECK");
    }

    // An EWMH window manager is running (its check window names itself, so one that has ended does not
    // count) and it keeps the client list and takes activation requests.
    bool isAvailable() const override {
        if (xcb_connection_has_error(connection_) != 0) return false;
        const std::vector<uint32_t> check = cardinals(root_, wmCheck_, XCB_ATOM_WINDOW, 1);
        // The root's property can outlast its window manager, but the check window cannot: if the
        // root names window 7, window 7 must still exist and name 7 too.
        if (check.empty() || cardinals(check.front(), wmCheck_, XCB_ATOM_WINDOW, 1) != check) return false;
        const std::vector<uint32_t> supported = cardinals(root_, supported_, XCB_ATOM_ATOM, 4096);
        const auto has = [&](xcb_atom_t wanted) {
            return std::find(supported.begin(), supported.end(), wanted) != supported.end();
        };
        return has(clientList_) && has(activeWindow_);
    }

    // Waits for one server reply for the list and one more for each window in it. A window that
    // closes in between yields no owner and is skipped.
    std::vector<uint32_t> windowsOf(int32_t pid) const override {
        std::vector<uint32_t> found;
        if (pid <= 0 || xcb_connection_has_error(connection_) != 0) return found;
        for (uint32_t window : cardinals(root_, clientList_, XCB_ATOM_WINDOW, 65536)) {
            const std::vector<uint32_t> owner = cardinals(window, wmPid_, XCB_ATOM_CARDINAL, 1);
            // The pid is above zero here, so the cast keeps its value; -1 would have become
            // 4294967295.
            if (!owner.empty() && owner.front() == static_cast<uint32_t>(pid)) found.push_back(window);
        }
        return found;
    }

    bool activate(int32_t pid) override {
        const std::vector<uint32_t> windows = windowsOf(pid);
        if (windows.empty() || !isAvailable()) return false;
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = windows.front();
        event.type = activeWindow_;
        event.data.data32[0] = 2;  // the request comes from a pager-like tool, on the user's behalf
        event.data.data32[1] = XCB_CURRENT_TIME;
        // Goes to the root, where the window manager receives it through its substructure redirect
        // selection; the target window is named inside the event.
        xcb_send_event(connection_, 0, root_,
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char *>(&event));
        // xcb only queues the event, so without the flush it could stay in the output buffer.
        xcb_flush(connection_);
        // True means the request was sent; the window manager still decides whether to raise the
        // window.
        return true;
    }

private:
    xcb_atom_t atom(const char *name) const { return internXcbAtom(connection_, name); }

    // Reads at most `maxItems` 32-bit values from the start of a property, blocking until the
    // server replies. An error, an absent property or one of another type gives an empty list.
    std::vector<uint32_t> cardinals(xcb_window_t window, xcb_atom_t property, xcb_atom_t type, uint32_t maxItems) const {
        std::vector<uint32_t> values;
        xcb_get_property_reply_t *reply =
            xcb_get_property_reply(connection_, xcb_get_property(connection_, 0, window, property, type, 0, maxItems), nullptr);
        if (reply != nullptr && reply->format == 32) {
            const auto *data = static_cast<const uint32_t *>(xcb_get_property_value(reply));
            // The length is in bytes: 12 bytes make 3 values.
            const int count = xcb_get_property_value_length(reply) / 4;
            values.assign(data, data + count);
        }
        std::free(reply);
        return values;
    }

    xcb_connection_t *connection_;
    xcb_window_t root_ = 0;
    xcb_atom_t clientList_ = XCB_ATOM_NONE;
    xcb_atom_t wmPid_ = XCB_ATOM_NONE;
    xcb_atom_t activeWindow_ = XCB_ATOM_NONE;
    xcb_atom_t supported_ = XCB_ATOM_NONE;
    xcb_atom_t wmCheck_ = XCB_ATOM_NONE;
};

}  // namespace

std::unique_ptr<WindowActivator> WindowActivator::forApplication() {
    if (QGuiApplication::platformName() == QStringLiteral("xcb")) {
        if (auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()) {
            if (xcb_connection_t *connection = x11->connection()) {
                return forConnection(connection);
            }
        }
    }
    return unavailable();
}

std::unique_ptr<WindowActivator> WindowActivator::forConnection(xcb_connection_t *connection) {
    return std::make_unique<XcbWindowActivator>(connection);
}

std::unique_ptr<WindowActivator> WindowActivator::unavailable() {
    return std::make_unique<UnavailableWindowActivator>();
}

}  // namespace quillmoor::appkit
