// The desktop's clipboard manager, which keeps what a program put on the clipboard once that program has
// ended. On X11 (the freedesktop ClipboardManager convention) it is the owner of the CLIPBOARD_MANAGER
// selection: asked to convert that selection to SAVE_TARGETS, it fetches the clipboard's contents from their
// owner, takes the clipboard over and answers. Elsewhere (Wayland, no display) there is none to ask.
#pragma once

#include <memory>
#include <optional>

namespace quillmoor::appkit {

class DesktopClipboardManager {
public:
    virtual ~DesktopClipboardManager() = default;
    // A manager is running now.
    virtual bool isRunning() const = 0;
    // Asks the manager to take over the clipboard's contents. It fetches them through the clipboard owner's
    // answers to ordinary selection requests, so the GUI thread's event loop must turn until it answers.
    // False when the request could not be sent; one request per object.
    virtual bool requestSave() = 0;
    // Once the manager has answered the request: whether it saved the contents.
    virtual std::optional<bool> saveAnswer() const = 0;

    // Over the application's own X connection when it runs on X11 (its answer comes through the
    // application's event loop), else the unavailable one.
    static std::unique_ptr<DesktopClipboardManager> forApplication();
    static std::unique_ptr<DesktopClipboardManager> unavailable();
};

}  // namespace quillmoor::appkit
