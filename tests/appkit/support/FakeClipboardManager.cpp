/*
 * Plays a clipboard manager on an X display, and reads the clipboard as a pasting program would.
 * The constructor starts a thread with its own connection, takes the CLIPBOARD_MANAGER selection
 * and returns once that has succeeded or failed. The thread then runs serve(), which answers
 * SAVE_TARGETS by fetching the clipboard's text, taking over CLIPBOARD and offering the text
 * itself. The destructor wakes the thread through a pipe and joins it before closing the pipe.
 * clipboardText() is independent of the manager and uses a connection of its own.
 */
#include "FakeClipboardManager.h"

#include <xcb/xcb.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <future>
#include <memory>

#include "Platform/XcbAtom.h"

namespace quillmoor::appkit::testing {
namespace {

// xcb_connect() returns a non-null object even when connecting failed, and that object must be
// disconnected too, so the deleter runs on the failure paths as well.
struct Disconnect {
    void operator()(xcb_connection_t *connection) const { xcb_disconnect(connection); }
};
using Connection = std::unique_ptr<xcb_connection_t, Disconnect>;

template <typename Reply>
using Owned = std::unique_ptr<Reply, decltype(&std::free)>;

// Replies and events from xcb are allocated with malloc and belong to the caller, hence std::free.
// A null reply is allowed and stays null.
template <typename Reply>
Owned<Reply> owned(Reply *reply) {
    return Owned<Reply>(reply, &std::free);
}

// A window that only takes selection traffic.
xcb_window_t makeWindow(xcb_connection_t *c) {
    const xcb_window_t window = xcb_generate_id(c);
    // An input-only window must have depth 0 and border width 0. It is never mapped, and the
    // server destroys it when the connection closes.
    xcb_create_window(c, 0, window, xcb_setup_roots_iterator(xcb_get_setup(c)).data->root, -1, -1, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    return window;
}

// Tells `requestor` that its conversion is done (`property` names where the result is) or refused (none).
void notify(xcb_connection_t *c, xcb_window_t requestor, xcb_atom_t selection, xcb_atom_t target, xcb_atom_t property,
            xcb_timestamp_t time) {
    // The server copies a whole 32-byte event.
    union {
        // The event struct is shorter than 32 bytes, so sending it directly would read past its
        // end; the union gives it the full size.
        xcb_selection_notify_event_t event;
        char bytes[32];
    } sent{};
    sent.event.response_type = XCB_SELECTION_NOTIFY;
    sent.event.time = time;
    sent.event.requestor = requestor;
    sent.event.selection = selection;
    sent.event.target = target;
    sent.event.property = property;
    // With an empty event mask the server delivers the event to the client that created
    // `requestor`, whatever events that client selected.
    xcb_send_event(c, 0, requestor, XCB_EVENT_MASK_NO_EVENT, sent.bytes);
}

std::optional<QByteArray> propertyValue(xcb_connection_t *c, xcb_window_t window, xcb_atom_t property) {
    const auto reply =
        owned(xcb_get_property_reply(c, xcb_get_property(c, 1, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1 << 20), nullptr));
    // Type none means the property does not exist. A property that exists but is empty gives an
    // empty QByteArray instead, so callers can tell the two apart.
    if (!reply || reply->type == XCB_ATOM_NONE) return std::nullopt;
    return QByteArray(static_cast<const char *>(xcb_get_property_value(reply.get())), xcb_get_property_value_length(reply.get()));
}

// Waits for the connection's next events, or for `stopFd` (-1: none) to become readable; false when the wait
// should end (stopped, the connection broke, or `timeoutMs` passed).
bool waitForEvents(xcb_connection_t *c, int stopFd, int timeoutMs) {
    // Requests sit in xcb's buffer until flushed; without this the poll could wait for an answer
    // to a request never sent.
    xcb_flush(c);
    if (xcb_connection_has_error(c) != 0) return false;
    pollfd ready[2] = {{xcb_get_file_descriptor(c), POLLIN, 0}, {stopFd, POLLIN, 0}};
    int polled = 0;
    while ((polled = ::poll(ready, stopFd >= 0 ? 2 : 1, timeoutMs)) < 0 && errno == EINTR) {
    }
    // A timeout leaves `polled` at 0 and gives false. A stop wins even if X events are ready too.
    // A connection that breaks during the poll can still give true; the error check above then
    // ends the next wait.
    return polled > 0 && (stopFd < 0 || ready[1].revents == 0);
}

// Serves the manager's selections on `c` until `stopFd` becomes readable or the connection breaks.
void serve(xcb_connection_t *c, xcb_window_t window, FakeClipboardManager::Answer answer, int stopFd,
           std::atomic<int> &saveRequests) {
    const xcb_atom_t managerSelection = internXcbAtom(c, "CLIPBOARD_MANAGER");
    const xcb_atom_t saveTargets = internXcbAtom(c, "SAVE_TARGETS");
    const xcb_atom_t clipboard = internXcbAtom(c, "CLIPBOARD");
    const xcb_atom_t targets = internXcbAtom(c, "TARGETS");
    const xcb_atom_t utf8 = internXcbAtom(c, "UTF8_STRING");
    const xcb_atom_t fetched = internXcbAtom(c, "FAKE_MANAGER_FETCHED");

    // The SAVE_TARGETS request being served, and the text saved once it is.
    bool isSaving = false;
    xcb_selection_request_event_t saving{};
    std::optional<QByteArray> text;
    // Queued events are handled before the first wait: xcb may have read them from the socket
    // while fetching the atoms' replies, and poll() would not report those.
    do {
        while (xcb_generic_event_t *event = xcb_poll_for_event(c)) {
            // Frees the event at the end of this pass, whichever way the switch is left. Anything
            // needed later must be copied.
            const auto done = owned(event);
            // The top bit marks events sent by another client with SendEvent, as SelectionNotify
            // usually is; masking it lets both forms match.
            switch (event->response_type & 0x7f) {
            case XCB_SELECTION_REQUEST: {
                const auto *request = reinterpret_cast<const xcb_selection_request_event_t *>(event);
                // Older requestors may name no property; by the ICCCM convention the target's atom
                // then serves as the property.
                const xcb_atom_t property = request->property != XCB_ATOM_NONE ? request->property : request->target;
                if (request->selection == managerSelection && request->target == saveTargets) {
                    // Counted before the answer is chosen, so ignored and refused requests count
                    // as well.
                    ++saveRequests;
                    if (answer == FakeClipboardManager::Answer::never) break;
                    // There is room for one save at a time, so a second request is refused while
                    // the first keeps going.
                    if (isSaving) {
                        notify(c, request->requestor, request->selection, request->target, XCB_ATOM_NONE, request->time);
                        break;
                    }
                    isSaving = true;
                    // Copied because the answer is sent only when the fetched text arrives as a
                    // later SelectionNotify, and this event is freed by then.
                    saving = *request;
                    xcb_convert_selection(c, window, clipboard, utf8, fetched, request->time);
                } else if (request->selection == clipboard && text && request->target == targets) {
                    const xcb_atom_t offered[] = {targets, utf8};
                    xcb_change_property(c, XCB_PROP_MODE_REPLACE, request->requestor, property, XCB_ATOM_ATOM, 32, 2, offered);
                    notify(c, request->requestor, request->selection, request->target, property, request->time);
                } else if (request->selection == clipboard && text && request->target == utf8) {
                    xcb_change_property(c, XCB_PROP_MODE_REPLACE, request->requestor, property, utf8, 8,
                                        static_cast<uint32_t>(text->size()), text->constData());
                    notify(c, request->requestor, request->selection, request->target, property, request->time);
                } else {
                    // Refuses the rest: other targets, and clipboard requests while no text is
                    // held. An explicit refusal keeps the requestor from waiting for a timeout.
                    notify(c, request->requestor, request->selection, request->target, XCB_ATOM_NONE, request->time);
                }
                break;
            }
            case XCB_SELECTION_NOTIFY: {
                const auto *fetch = reinterpret_cast<const xcb_selection_notify_event_t *>(event);
                // Skips notifications that do not belong to the fetch in progress.
                if (!isSaving || fetch->requestor != window || fetch->selection != clipboard) break;
                if (fetch->property != XCB_ATOM_NONE) text = propertyValue(c, window, fetched);
                // Ownership is taken before the requestor is told, so a program that quits on the
                // answer leaves a clipboard that already has its new owner.
                if (text) xcb_set_selection_owner(c, window, clipboard, XCB_CURRENT_TIME);
                notify(c, saving.requestor, managerSelection, saveTargets, text ? saving.property : xcb_atom_t{XCB_ATOM_NONE},
                       saving.time);
                isSaving = false;
                break;
            }
            case XCB_SELECTION_CLEAR:
                // Another client has taken the clipboard, so the saved text is outdated and no
                // longer offered. Losing the manager selection does not affect the text.
                if (reinterpret_cast<const xcb_selection_clear_event_t *>(event)->selection == clipboard) text.reset();
                break;
            default:
                break;
            }
        }
    } while (waitForEvents(c, stopFd, -1));
}

}  // namespace

FakeClipboardManager::FakeClipboardManager(const QString &display, Answer answer) {
    // Without the pipe no thread is started, and the destructor then finds nothing to join.
    if (::pipe2(stop_, O_CLOEXEC) != 0) return;
    std::promise<bool> started;
    std::future<bool> startedFuture = started.get_future();
    // The promise moves into the thread; `mutable` is needed because set_value() changes it.
    thread_ = std::thread([this, display, answer, started = std::move(started)]() mutable {
        Connection connection(xcb_connect(display.toLocal8Bit().constData(), nullptr));
        xcb_connection_t *c = connection.get();
        if (const int error = xcb_connection_has_error(c); error != 0) {
            startFailure_ = "no connection to " + display.toStdString() + ", error " + std::to_string(error);
            started.set_value(false);
            return;
        }
        const xcb_window_t window = makeWindow(c);
        const xcb_atom_t managerSelection = internXcbAtom(c, "CLIPBOARD_MANAGER");
        xcb_set_selection_owner(c, window, managerSelection, XCB_CURRENT_TIME);
        // Setting an owner has no reply, so the owner is read back to learn whether the window
        // really holds the selection.
        const auto owner = owned(xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, managerSelection), nullptr));
        const bool owns = owner && owner->owner == window;
        if (!owns) {
            startFailure_ = "CLIPBOARD_MANAGER is owned by window " + std::to_string(owner ? owner->owner : 0) +
                            ", not " + std::to_string(window) + ", connection error " +
                            std::to_string(xcb_connection_has_error(c));
        }
        // Written before the promise is fulfilled, as startFailure_ is, so both are settled when
        // the constructor's wait returns.
        running_ = owns;
        started.set_value(owns);
        if (owns) serve(c, window, answer, stop_[0], saveRequests_);
    });
    startedFuture.wait();
}

FakeClipboardManager::~FakeClipboardManager() {
    if (thread_.joinable()) {
        const char byte = 's';
        // The byte makes stop_[0] readable, which ends serve(). If the thread has already
        // finished, the write still succeeds because the read end stays open until after the join.
        while (::write(stop_[1], &byte, 1) < 0 && errno == EINTR) {
        }
        thread_.join();
    }
    for (const int fd : stop_) {
        if (fd >= 0) ::close(fd);
    }
}

std::optional<QByteArray> clipboardText(const QString &display, std::chrono::milliseconds wait) {
    Connection connection(xcb_connect(display.toLocal8Bit().constData(), nullptr));
    xcb_connection_t *c = connection.get();
    if (xcb_connection_has_error(c) != 0) return std::nullopt;
    const xcb_window_t window = makeWindow(c);
    const xcb_atom_t clipboard = internXcbAtom(c, "CLIPBOARD");
    const xcb_atom_t pasted = internXcbAtom(c, "FAKE_READER_PASTED");
    xcb_convert_selection(c, window, clipboard, internXcbAtom(c, "UTF8_STRING"), pasted, XCB_CURRENT_TIME);
    // The time left is worked out anew for each wait. It is rounded up, so 0.4 ms waits 1 ms
    // rather than spinning at 0, and kept from going below 0, since poll() takes a negative
    // timeout as no limit.
    const auto until = std::chrono::steady_clock::now() + wait;
    do {
        while (xcb_generic_event_t *event = xcb_poll_for_event(c)) {
            const auto done = owned(event);
            if ((event->response_type & 0x7f) != XCB_SELECTION_NOTIFY) continue;
            const auto *answer = reinterpret_cast<const xcb_selection_notify_event_t *>(event);
            if (answer->requestor != window) continue;
            // No property means that the clipboard has no owner or that its owner refused UTF-8
            // text. This returns at once, while a silent owner uses up the whole `wait`.
            if (answer->property == XCB_ATOM_NONE) return std::nullopt;
            return propertyValue(c, window, pasted);
        }
    } while (waitForEvents(c, -1,
                           static_cast<int>(std::max<std::chrono::milliseconds::rep>(
                               0, std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count()))));
    return std::nullopt;
}

}  // namespace quillmoor::appkit::testing
