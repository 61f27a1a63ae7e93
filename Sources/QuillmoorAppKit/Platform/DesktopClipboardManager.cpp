#include "Platform/DesktopClipboardManager.h"

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QCoreApplication>
#include <QGuiApplication>

#include <xcb/xcb.h>

#include <cstdlib>

#include "Platform/XcbAtom.h"

namespace quillmoor::appkit {
namespace {

class UnavailableDesktopClipboardManager final : public DesktopClipboardManager {
public:
    bool isRunning() const override { return false; }
    bool requestSave() override { return false; }
    std::optional<bool> saveAnswer() const override { return std::nullopt; }
};

// The request goes from a window of its own, so that its answer is told apart from anything Qt's clipboard
// asks or is asked; the answer reaches it through Qt's event loop, which reads the connection.
class XcbDesktopClipboardManager final : public DesktopClipboardManager, private QAbstractNativeEventFilter {
public:
    explicit XcbDesktopClipboardManager(xcb_connection_t *connection)
        : connection_(connection),
          managerSelection_(internXcbAtom(connection, "CLIPBOARD_MANAGER")),
          saveTargets_(internXcbAtom(connection, "SAVE_TARGETS")),
          property_(internXcbAtom(connection, "_QUILLMOOR_SAVE_TARGETS")) {}

    ~XcbDesktopClipboardManager() override {
        if (window_ == XCB_NONE) return;
        QCoreApplication::instance()->removeNativeEventFilter(this);
        xcb_destroy_window(connection_, window_);
        xcb_flush(connection_);
    }
    XcbDesktopClipboardManager(const XcbDesktopClipboardManager &) = delete;
    XcbDesktopClipboardManager &operator=(const XcbDesktopClipboardManager &) = delete;

    bool isRunning() const override {
        if (xcb_connection_has_error(connection_) != 0 || managerSelection_ == XCB_ATOM_NONE) return false;
        xcb_get_selection_owner_reply_t *reply = xcb_get_selection_owner_reply(
            connection_, xcb_get_selection_owner(connection_, managerSelection_), nullptr);
        const bool owned = reply != nullptr && reply->owner != XCB_NONE;
        std::free(reply);
        return owned;
    }

    bool requestSave() override {
        if (window_ != XCB_NONE || xcb_connection_has_error(connection_) != 0) return false;
        if (managerSelection_ == XCB_ATOM_NONE || saveTargets_ == XCB_ATOM_NONE || property_ == XCB_ATOM_NONE) {
            return false;
        }
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
        window_ = xcb_generate_id(connection_);
        xcb_create_window(connection_, 0, window_, root, -1, -1, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                          XCB_COPY_FROM_PARENT, 0, nullptr);
        QCoreApplication::instance()->installNativeEventFilter(this);
        // No property of the window names the targets, so the manager saves all of them. The current time
        // passes the server's check against the manager's ownership, and the manager asks the clipboard's
        // owner with it, which Qt's clipboard answers (a stamp older than its own ownership it refuses).
        xcb_convert_selection(connection_, window_, managerSelection_, saveTargets_, property_, XCB_CURRENT_TIME);
        xcb_flush(connection_);
        return xcb_connection_has_error(connection_) == 0;
    }

    std::optional<bool> saveAnswer() const override { return answer_; }

private:
    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) override {
        if (eventType != "xcb_generic_event_t") return false;
        const auto *event = static_cast<const xcb_generic_event_t *>(message);
        if ((event->response_type & 0x7f) != XCB_SELECTION_NOTIFY) return false;
        const auto *notify = reinterpret_cast<const xcb_selection_notify_event_t *>(event);
        if (notify->requestor != window_ || notify->selection != managerSelection_) return false;
        // A refusal names no property.
        answer_ = notify->property != XCB_NONE;
        return true;
    }

    xcb_connection_t *connection_;
    xcb_atom_t managerSelection_;
    xcb_atom_t saveTargets_;
    xcb_atom_t property_;
    xcb_window_t window_ = XCB_NONE;
    std::optional<bool> answer_;
};

}  // namespace

std::unique_ptr<DesktopClipboardManager> DesktopClipboardManager::forApplication() {
    if (QGuiApplication::platformName() == QStringLiteral("xcb")) {
        if (auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()) {
            if (xcb_connection_t *connection = x11->connection()) {
                return std::make_unique<XcbDesktopClipboardManager>(connection);
            }
        }
    }
    return unavailable();
}

std::unique_ptr<DesktopClipboardManager> DesktopClipboardManager::unavailable() {
    return std::make_unique<UnavailableDesktopClipboardManager>();
}

}  // namespace quillmoor::appkit
