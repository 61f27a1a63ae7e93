#include "Application/GraphicalSession.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <xcb/xcb.h>

#include <cstring>

namespace quillmoor::appkit::GraphicalSession {

namespace {

bool xDisplayAnswers(const QString &display) {
    xcb_connection_t *connection = xcb_connect(display.toLocal8Bit().constData(), nullptr);
    const bool answers = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    return answers;
}

// The compositor's socket: the name as given when it is a path, else under the runtime folder.
QString waylandSocket(const QProcessEnvironment &environment) {
    const QString name = environment.value(QStringLiteral("WAYLAND_DISPLAY"));
    if (name.isEmpty() || name.startsWith(u'/')) return name;
    const QString runtime = environment.value(QStringLiteral("XDG_RUNTIME_DIR"));
    return runtime.isEmpty() ? QString() : runtime + u'/' + name;
}

bool waylandAnswers(const QString &path) {
    const QByteArray bytes = path.toLocal8Bit();
    sockaddr_un address{};
    if (bytes.isEmpty() || static_cast<size_t>(bytes.size()) >= sizeof(address.sun_path)) return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, bytes.constData(), static_cast<size_t>(bytes.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const bool answers = ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof(address)) == 0;
    ::close(fd);
    return answers;
}

// Whether a platform of the list Qt would try needs no display of X or Wayland (offscreen, vnc, eglfs, ...).
bool choosesPlatformWithoutDisplay(const QString &platforms) {
    for (const QString &entry : platforms.split(u';', Qt::SkipEmptyParts)) {
        const QString name = entry.section(u':', 0, 0).trimmed();
        if (!name.isEmpty() && name != QLatin1String("xcb") && !name.startsWith(QLatin1String("wayland"))) return true;
    }
    return false;
}

}  // namespace

QString missingDisplay(const QProcessEnvironment &environment, const QStringList &arguments) {
    // Qt's own order: the command line's choice, else the environment's.
    const qsizetype platformArgument = arguments.indexOf(QStringLiteral("-platform"));
    const QString platforms = platformArgument >= 0 && platformArgument + 1 < arguments.size()
                                  ? arguments.at(platformArgument + 1)
                                  : environment.value(QStringLiteral("QT_QPA_PLATFORM"));
    if (choosesPlatformWithoutDisplay(platforms)) return {};
    const QString display = environment.value(QStringLiteral("DISPLAY"));
    const QString wayland = waylandSocket(environment);
    if ((!display.isEmpty() && xDisplayAnswers(display)) || (!wayland.isEmpty() && waylandAnswers(wayland))) return {};

    QStringList tried;
    if (!display.isEmpty()) tried << QStringLiteral("the X display %1 does not answer").arg(display);
    if (!wayland.isEmpty()) tried << QStringLiteral("the Wayland display %1 does not answer").arg(wayland);
    const QString why = tried.isEmpty() ? QStringLiteral("neither DISPLAY nor WAYLAND_DISPLAY is set")
                                        : tried.join(QStringLiteral("; "));
    return QStringLiteral("Quillmoor Explorer needs a graphical session, and there is no display to connect to (%1). "
                          "Start it from a desktop session, or over ssh with X forwarding (ssh -X).")
        .arg(why);
}

}  // namespace quillmoor::appkit::GraphicalSession
