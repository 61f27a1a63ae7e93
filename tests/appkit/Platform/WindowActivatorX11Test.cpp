// The window activator against a real X server and window manager (Xvfb and openbox of the test's own):
// it is available only while an EWMH window manager runs, finds a client's window by the client's pid, and
// the window manager makes that window the active one. Skipped where Xvfb or openbox is not installed.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QTest>

#include <xcb/xcb.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "../support/PrivateWindowManager.h"
#include "../support/PrivateXServer.h"
#include "ForkedChild.h"
#include "Platform/WindowActivator.h"

namespace quillmoor::appkit {
namespace {

using quillmoor::testing::ForkedChild;
using quillmoor::testing::PrivateWindowManager;
using quillmoor::testing::PrivateXServer;

struct XConnection {
    explicit XConnection(const QString &display) : c(xcb_connect(display.toLocal8Bit().constData(), nullptr)) {}
    ~XConnection() { xcb_disconnect(c); }
    XConnection(const XConnection &) = delete;
    XConnection &operator=(const XConnection &) = delete;

    xcb_window_t root() const { return xcb_setup_roots_iterator(xcb_get_setup(c)).data->root; }
    xcb_atom_t atom(const char *name) const {
        xcb_intern_atom_reply_t *reply =
            xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
        const xcb_atom_t result = reply != nullptr ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
        std::free(reply);
        return result;
    }
    xcb_window_t activeWindow() const {
        xcb_get_property_reply_t *reply = xcb_get_property_reply(
            c, xcb_get_property(c, 0, root(), atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW, 0, 1), nullptr);
        xcb_window_t window = XCB_NONE;
        if (reply != nullptr && xcb_get_property_value_length(reply) == 4) {
            window = *static_cast<const xcb_window_t *>(xcb_get_property_value(reply));
        }
        std::free(reply);
        return window;
    }

    xcb_connection_t *c;
};

// A top-level window as a client program makes one: named, labelled with its process's pid, mapped.
// Each is on a connection of its own, as each program has.
struct ClientWindow {
    ClientWindow(const QString &display, pid_t pid, const char *title) : x(display) {
        const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(x.c)).data;
        window = xcb_generate_id(x.c);
        xcb_create_window(x.c, XCB_COPY_FROM_PARENT, window, screen->root, 10, 10, 300, 200, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
        xcb_change_property(x.c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                            static_cast<uint32_t>(std::strlen(title)), title);
        const uint32_t owner = static_cast<uint32_t>(pid);
        xcb_change_property(x.c, XCB_PROP_MODE_REPLACE, window, x.atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1, &owner);
        xcb_map_window(x.c, window);
        // A round trip: the window is mapped once the constructor returns, not merely asked for.
        std::free(xcb_get_input_focus_reply(x.c, xcb_get_input_focus(x.c), nullptr));
    }
    XConnection x;
    xcb_window_t window = XCB_NONE;
};

TEST(WindowActivatorX11, RaisesTheWindowOfTheChosenProcessWhileAWindowManagerRuns) {
    if (PrivateWindowManager::program().isEmpty()) GTEST_SKIP() << "openbox is not installed";
    PrivateXServer server;
    if (server.display().isEmpty()) GTEST_SKIP() << "no X server could be started";
    const int waitMs = PrivateXServer::kWaitMs;

    XConnection application(server.display());
    ASSERT_EQ(xcb_connection_has_error(application.c), 0);
    const std::unique_ptr<WindowActivator> activator = WindowActivator::forConnection(application.c);
    EXPECT_FALSE(activator->isAvailable()) << "a bare X server has no window manager to ask";

    // Two programs' windows, there before the window manager (which takes them over as it starts: a
    // window mapped while it is still starting could slip between its first look and its watch).
    const auto idle = [] {
        for (;;) ::pause();
    };
    ForkedChild editor(idle);
    ForkedChild viewer(idle);
    ClientWindow editorWindow(server.display(), editor.pid(), "editor");
    ClientWindow viewerWindow(server.display(), viewer.pid(), "viewer");
    EXPECT_TRUE(activator->windowsOf(editor.pid()).empty()) << "no window manager lists clients yet";

    QTemporaryDir home;
    PrivateWindowManager manager;
    ASSERT_TRUE(manager.start(server.display(), home.path()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return activator->isAvailable(); }, waitMs));

    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !activator->windowsOf(editor.pid()).empty() && !activator->windowsOf(viewer.pid()).empty(); },
        waitMs));
    EXPECT_EQ(activator->windowsOf(editor.pid()), std::vector<uint32_t>{editorWindow.window});
    EXPECT_TRUE(activator->windowsOf(::getpid()).empty());  // no window of ours is listed
    EXPECT_FALSE(activator->activate(::getpid()));

    for (const auto &[pid, window] : {std::pair{editor.pid(), editorWindow.window},
                                      std::pair{viewer.pid(), viewerWindow.window},
                                      std::pair{editor.pid(), editorWindow.window}}) {
        EXPECT_TRUE(activator->activate(pid));
        EXPECT_TRUE(QTest::qWaitFor([&] { return application.activeWindow() == window; }, waitMs))
            << "pid " << pid << " active " << application.activeWindow();
    }

    ASSERT_TRUE(manager.stop());
    EXPECT_FALSE(activator->isAvailable()) << "the window manager has ended";
    EXPECT_FALSE(activator->activate(viewer.pid()));
}

}  // namespace
}  // namespace quillmoor::appkit
