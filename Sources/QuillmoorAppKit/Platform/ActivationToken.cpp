/*
 * Carries a launcher's focus token from a start's environment to the raising of a window.
 * platformData() packs the variables into a map, fromPlatformData() unpacks such a map, adopt()
 * merges the result into one process-wide Token, and activate() empties that Token and spends it
 * the way the running platform needs. The kept Token has no lock, so adopt(), pending() and
 * activate() must stay on the GUI thread.
 */
#include "Platform/ActivationToken.h"

#include <QGuiApplication>
#include <QRegularExpression>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace quillmoor::appkit::ActivationToken {
namespace {

constexpr const char *kWaylandVariable = "XDG_ACTIVATION_TOKEN";
constexpr const char *kX11Variable = "DESKTOP_STARTUP_ID";

Token &kept() {
    static Token token;  // GUI thread only
    return token;
}

xcb_atom_t internAtom(xcb_connection_t *connection, const char *name) {
    // Blocks for the server's answer; the 0 lets the server create an atom that does not exist
    // yet. A failed request gives XCB_ATOM_NONE. The reply is heap memory that the caller must
    // free.
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply != nullptr ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(reply);
    return atom;
}

// A value of the startup-notification protocol: quoted, with quotes and backslashes escaped.
QByteArray quoted(const QString &value) {
    QByteArray out("\"");
    for (const char c : value.toUtf8()) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + '"';
}

void activateOnX11(QWindow *window, const QString &startupId) {
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t *connection = x11 != nullptr ? x11->connection() : nullptr;
    if (connection == nullptr) return;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const auto id = static_cast<xcb_window_t>(window->winId());

    // The window manager weighs the request against the user's latest action: the launch is that action.
    if (const auto time = startupIdTime(startupId); time && *time != 0) {
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = id;
        event.type = internAtom(connection, "_NET_ACTIVE_WINDOW");
        event.data.data32[0] = 1;  // from an application
        event.data.data32[1] = *time;
        // The event names the window to raise but is sent to the root, where the window manager
        // listens through the substructure redirect.
        xcb_send_event(connection, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char *>(&event));
    }

    // The launch this id belongs to is over: the launcher stops its busy feedback.
    const QByteArray message = QByteArray("remove: ID=") + quoted(startupId) + '\0';
    // The text travels in pieces of 20 bytes, its closing NUL included, and the first piece has
    // its own type to mark the start. The id a_TIME5 makes 21 bytes: 20 under the begin type, then
    // 1 under the other.
    const xcb_atom_t begin = internAtom(connection, "_NET_STARTUP_INFO_BEGIN");
    const xcb_atom_t more = internAtom(connection, "_NET_STARTUP_INFO");
    constexpr qsizetype kChunk = 20;
    for (qsizetype offset = 0; offset < message.size(); offset += kChunk) {
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 8;
        event.window = id;
        event.type = offset == 0 ? begin : more;
        std::memcpy(event.data.data8, message.constData() + offset,
                    static_cast<size_t>(std::min(kChunk, message.size() - offset)));
        xcb_send_event(connection, 0, root, XCB_EVENT_MASK_PROPERTY_CHANGE, reinterpret_cast<const char *>(&event));
    }
    xcb_flush(connection);
}

}  // namespace

QVariantMap platformData(const QProcessEnvironment &environment) {
    QVariantMap data;
    if (const QString token = environment.value(QString::fromLatin1(kWaylandVariable)); !token.isEmpty()) {
        data.insert(QString::fromLatin1(kActivationTokenKey), token);
    }
    if (const QString id = environment.value(QString::fromLatin1(kX11Variable)); !id.isEmpty()) {
        data.insert(QString::fromLatin1(kStartupIdKey), id);
    }
    return data;
}

Token fromPlatformData(const QVariantMap &data) {
    const auto text = [&data](const char *key) {
        const QVariant value = data.value(QString::fromLatin1(key));
        // A missing key gives an invalid QVariant, so it too ends as the empty text that adopt()
        // skips.
        return value.typeId() == QMetaType::QString ? value.toString() : QString();
    };
    return {text(kActivationTokenKey), text(kStartupIdKey)};
}

std::optional<uint32_t> startupIdTime(const QString &startupId) {
    // Anchored at the end, so a_TIME12_TIME345 gives 345. A number past 32 bits, such as
    // 4294967296, fails toUInt() and counts as no time.
    static const QRegularExpression time(QStringLiteral("_TIME([0-9]+)$"));
    const QRegularExpressionMatch match = time.match(startupId);
    if (!match.hasMatch()) return std::nullopt;
    bool ok = false;
    const uint32_t value = match.captured(1).toUInt(&ok);
    return ok ? std::optional(value) : std::nullopt;
}

void adopt(const Token &token) {
    if (!token.activationToken.isEmpty()) kept().activationToken = token.activationToken;
    if (!token.startupId.isEmpty()) kept().startupId = token.startupId;
}

Token pending() { return kept(); }

void activate(QWidget *window) {
    if (window == nullptr) return;
    // Taken out before use, so a second call without a new adopt() raises the window with no
    // token. A null window returns earlier and leaves the token kept.
    const Token token = std::exchange(kept(), {});
    const QString platform = QGuiApplication::platformName();
    // Only where the toolkit reads it: elsewhere the variable would reach the programs this one starts.
    if (!token.activationToken.isEmpty() && platform.startsWith(QLatin1String("wayland"))) {
        // Must come before activateWindow(): set afterwards, it would miss this request.
        qputenv(kWaylandVariable, token.activationToken.toUtf8());
    }
    window->activateWindow();
    // windowHandle() is null while the widget has no native window; the startup id is then
    // dropped, as it has already left kept().
    if (!token.startupId.isEmpty() && platform == QLatin1String("xcb") && window->windowHandle() != nullptr) {
        activateOnX11(window->windowHandle(), token.startupId);
    }
}

}  // namespace quillmoor::appkit::ActivationToken
