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

// The list of platforms Qt tries, read as QGuiApplication reads it before anything else reads the command line:
// the environment's (or Qt's default: X first, unless a Wayland session or display is named), overridden by each
// `-platform NAME`, which may be written `--platform` but never with `=`. The value of any of Qt's other options
// that take one is passed over with it; three of them (-geometry, -title, -icon) take one only while the list so
// far starts with X.
QString qtPlatforms(const QProcessEnvironment &environment, const QStringList &arguments) {
    QString platforms = environment.value(QStringLiteral("QT_QPA_PLATFORM"));
    if (platforms.isEmpty()) {
        const bool wayland = environment.contains(QStringLiteral("WAYLAND_DISPLAY")) ||
                             environment.value(QStringLiteral("XDG_SESSION_TYPE")) == QLatin1String("wayland");
        platforms = wayland ? QStringLiteral("wayland;xcb") : QStringLiteral("xcb");
    }
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        QStringView option = arguments.at(i);
        if (!option.startsWith(u'-')) continue;
        if (option.startsWith(u"--")) option = option.mid(1);
        const bool x = platforms.startsWith(QLatin1String("xcb"));
        if (option == u"-platform") {
            if (i + 1 < arguments.size()) platforms = arguments.at(i + 1);
            ++i;
        } else if (option == u"-platformpluginpath" || option == u"-platformtheme" || option == u"-qwindowgeometry" ||
                   option == u"-qwindowtitle" || option == u"-qwindowicon" ||
                   (x && (option == u"-geometry" || option == u"-title" || option == u"-icon"))) {
            ++i;
        }
    }
    return platforms;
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
    if (choosesPlatformWithoutDisplay(qtPlatforms(environment, arguments))) return {};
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
