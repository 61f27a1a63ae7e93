// The token a launcher hands a start so that the window it brings forward may take the focus: Wayland's
// XDG_ACTIVATION_TOKEN, or the X11 startup-notification id (DESKTOP_STARTUP_ID). A second start passes
// its token to the running instance in the platform data of org.freedesktop.Application; the running one
// keeps it until it next raises its main window, and raises the window with it.
#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QVariantMap>

#include <cstdint>
#include <optional>

class QWidget;

namespace quillmoor::appkit::ActivationToken {

// The keys of org.freedesktop.Application's platform data.
inline constexpr const char *kActivationTokenKey = "activation-token";
inline constexpr const char *kStartupIdKey = "desktop-startup-id";

// The platform data for a call on behalf of a start with this environment: each token it was given.
QVariantMap platformData(const QProcessEnvironment &environment);

struct Token {
    QString activationToken;  // Wayland's, empty when none
    QString startupId;        // X11's, empty when none
    bool isEmpty() const { return activationToken.isEmpty() && startupId.isEmpty(); }
    bool operator==(const Token &) const = default;
};
// The tokens in received platform data; values that are not text are ignored.
Token fromPlatformData(const QVariantMap &data);

// The X server time a startup id carries ("..._TIME<decimal>"), which stands for the user's action.
std::optional<uint32_t> startupIdTime(const QString &startupId);

// Keeps the received tokens for the next raise; an empty one keeps what was there.
void adopt(const Token &token);
// The tokens kept and not yet used.
Token pending();
// Asks for the focus for the top-level `window` with the kept token, which is used up: on Wayland the
// toolkit takes XDG_ACTIVATION_TOKEN from the environment when it asks for activation; on X11 the
// activation request carries the startup id's time, and the startup notification is ended.
void activate(QWidget *window);

}  // namespace quillmoor::appkit::ActivationToken
