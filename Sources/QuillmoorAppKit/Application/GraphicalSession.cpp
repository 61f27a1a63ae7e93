#include "Application/GraphicalSession.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <xcb/xcb.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

namespace quillmoor::appkit::GraphicalSession {

namespace {

// How long an X server may take to answer a connection. A live one answers at once; xcb, and Qt with it, waits
// for ever on one that accepts connections and never answers (stopped, or hung).
constexpr std::chrono::milliseconds kXAnswerWait{5000};

// What the connection made in the child learnt.
struct XReport {
    int error = 0;    // xcb_connection_has_error's
    int screens = 0;  // the server's, once connected
};

struct XAnswer {
    bool answered = false;  // the report came within the wait
    XReport report;
    QByteArray refusal;  // the reason a refusing server gave, which xcb writes to standard error itself
};

// Reads what a ready end of a pipe holds; `open` turns false at its end.
void readReady(const pollfd &end, bool &open, QByteArray &into) {
    if ((end.revents & (POLLIN | POLLHUP | POLLERR)) == 0) return;
    char chunk[512];
    const ssize_t n = ::read(end.fd, chunk, sizeof chunk);
    if (n > 0) {
        into.append(chunk, n);
    } else if (n == 0 || errno != EINTR) {
        open = false;
    }
}

// Connects to `display` as Qt would, with xcb and the cookie that `environment` leads to, in a child process:
// there the wait is bounded by ending the child, and what xcb writes to standard error is read, not shown. None
// when no child could be started.
std::optional<XAnswer> askXServer(const QString &display, const QProcessEnvironment &environment) {
    const QByteArray name = display.toLocal8Bit();
    std::vector<QByteArray> variables;
    for (const QString &variable : environment.toStringList()) variables.push_back(variable.toLocal8Bit());
    std::vector<char *> childEnvironment;
    for (QByteArray &variable : variables) childEnvironment.push_back(variable.data());
    childEnvironment.push_back(nullptr);

    int reportPipe[2];
    int errorPipe[2];
    if (::pipe2(reportPipe, O_CLOEXEC) != 0) return std::nullopt;
    if (::pipe2(errorPipe, O_CLOEXEC) != 0) {
        ::close(reportPipe[0]);
        ::close(reportPipe[1]);
        return std::nullopt;
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        ::dup2(errorPipe[1], STDERR_FILENO);
        environ = childEnvironment.data();
        xcb_connection_t *connection = xcb_connect(name.constData(), nullptr);
        XReport report{xcb_connection_has_error(connection), 0};
        if (report.error == 0) report.screens = xcb_setup_roots_length(xcb_get_setup(connection));
        [[maybe_unused]] const ssize_t written = ::write(reportPipe[1], &report, sizeof report);
        ::_exit(0);
    }
    ::close(reportPipe[1]);
    ::close(errorPipe[1]);
    if (child < 0) {
        ::close(reportPipe[0]);
        ::close(errorPipe[0]);
        return std::nullopt;
    }
    XAnswer answer;
    QByteArray reportBytes;
    bool reportOpen = true;
    bool errorsOpen = true;
    const auto deadline = std::chrono::steady_clock::now() + kXAnswerWait;
    while (reportOpen || errorsOpen) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd ends[2] = {{reportOpen ? reportPipe[0] : -1, POLLIN, 0}, {errorsOpen ? errorPipe[0] : -1, POLLIN, 0}};
        if (::poll(ends, 2, static_cast<int>(left.count())) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        readReady(ends[0], reportOpen, reportBytes);
        readReady(ends[1], errorsOpen, answer.refusal);
    }
    // Our child, unreaped until here: the pid is still its own.
    if (reportOpen || errorsOpen) ::kill(child, SIGKILL);
    while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
    ::close(reportPipe[0]);
    ::close(errorPipe[0]);
    answer.answered = !reportOpen && !errorsOpen && reportBytes.size() == qsizetype(sizeof(XReport));
    if (answer.answered) std::memcpy(&answer.report, reportBytes.constData(), sizeof(XReport));
    return answer;
}

// Whether a server's reason for refusing a connection is the want of authorisation: no cookie, or a wrong one.
bool refusedForAuthorisation(const QString &reason) {
    return reason.contains(QLatin1String("authori"), Qt::CaseInsensitive) ||
           reason.contains(QLatin1String("cookie"), Qt::CaseInsensitive) ||
           reason.contains(QLatin1String("no protocol specified"), Qt::CaseInsensitive);
}

// The screen a display name asks for, read as Xlib and xcb read the name before they connect anywhere
// ([protocol/][host]:number[.screen]); none when the name is not one. `display` is not empty: xcb would read
// this process's DISPLAY in its place.
std::optional<int> screenNamed(const QString &display) {
    int number = 0;
    int screen = 0;
    char *host = nullptr;
    const bool parsed = xcb_parse_display(display.toLocal8Bit().constData(), &host, &number, &screen) != 0;
    std::free(host);
    if (!parsed) return std::nullopt;
    return screen;
}

// Empty when the X display serves its screen, or when it could not be asked (Qt then tries); otherwise what is
// wrong with it. `source` says where the name came from: DISPLAY or -display.
QString xDisplayTrouble(const QString &display, const QString &source, const QProcessEnvironment &environment) {
    const std::optional<int> screen = screenNamed(display);
    if (!screen) return QStringLiteral("%1 \"%2\" is not a display name").arg(source, display);
    const std::optional<XAnswer> asked = askXServer(display, environment);
    if (!asked) return {};
    const XAnswer &answer = *asked;
    if (!answer.answered) return QStringLiteral("the X display %1 does not answer").arg(display);
    if (answer.report.error == 0) {
        // xcb connects whatever screen the name asks for; Qt then finds none and aborts.
        if (*screen < answer.report.screens) return {};
        const QString screens = answer.report.screens == 1 ? QStringLiteral("1 screen")
                                                           : QStringLiteral("%1 screens").arg(answer.report.screens);
        return QStringLiteral("the X display %1 has no screen %2 (its server has %3)")
            .arg(display, QString::number(*screen), screens);
    }
    // xcb says only that it failed; a reason means that a server answered, and refused.
    const QString reason = QString::fromLocal8Bit(answer.refusal).simplified();
    if (reason.isEmpty()) return QStringLiteral("the X display %1 does not answer").arg(display);
    return QStringLiteral("the X display %1 refused the connection%2 (\"%3\")")
        .arg(display, refusedForAuthorisation(reason) ? QStringLiteral(": not authorised") : QString(), reason);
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

// Empty when the compositor named `name` (WAYLAND_DISPLAY) answers; otherwise what is wrong. Its socket is the
// name as given when that is a path, else the name in the runtime folder, without which it cannot be found.
QString waylandDisplayTrouble(const QString &name, const QProcessEnvironment &environment) {
    QString socket = name;
    if (!name.startsWith(u'/')) {
        const QString runtime = environment.value(QStringLiteral("XDG_RUNTIME_DIR"));
        if (runtime.isEmpty()) {
            return QStringLiteral("the socket of the Wayland display %1 cannot be found: XDG_RUNTIME_DIR is not set")
                .arg(name);
        }
        socket = runtime + u'/' + name;
    }
    if (waylandAnswers(socket)) return {};
    return QStringLiteral("the Wayland display %1 does not answer").arg(socket);
}

// What Qt reads from the command line before it connects to a display.
struct QtCommandLine {
    QString platforms;  // the list of platforms Qt tries, in order
    QString xDisplay;   // `-display NAME`, which the X platform takes in place of DISPLAY; empty: none
};

// The command line as Qt reads it. QGuiApplication reads it first, before anything else does: the list of
// platforms is the environment's (or Qt's default: X first, unless a Wayland session or display is named),
// overridden by each `-platform NAME`, which may be written `--platform` but never with `=`; the value of any of
// its other options that take one is passed over with it, and three of them (-geometry, -title, -icon) take one
// only while the list so far starts with X. The X platform then reads what QGuiApplication left: the last
// `-display NAME` (or `--display`) counts, the values of its -name and -visual are passed over with them, and
// none of its options is one without a value after it.
QtCommandLine readQtCommandLine(const QProcessEnvironment &environment, const QStringList &arguments) {
    QtCommandLine read;
    read.platforms = environment.value(QStringLiteral("QT_QPA_PLATFORM"));
    if (read.platforms.isEmpty()) {
        const bool wayland = environment.contains(QStringLiteral("WAYLAND_DISPLAY")) ||
                             environment.value(QStringLiteral("XDG_SESSION_TYPE")) == QLatin1String("wayland");
        read.platforms = wayland ? QStringLiteral("wayland;xcb") : QStringLiteral("xcb");
    }
    QStringList left;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        QStringView option = arguments.at(i);
        if (!option.startsWith(u'-')) {
            left << arguments.at(i);
            continue;
        }
        if (option.startsWith(u"--")) option = option.mid(1);
        const bool x = read.platforms.startsWith(QLatin1String("xcb"));
        if (option == u"-platform") {
            if (i + 1 < arguments.size()) read.platforms = arguments.at(i + 1);
            ++i;
        } else if (option == u"-platformpluginpath" || option == u"-platformtheme" || option == u"-qwindowgeometry" ||
                   option == u"-qwindowtitle" || option == u"-qwindowicon" ||
                   (x && (option == u"-geometry" || option == u"-title" || option == u"-icon"))) {
            ++i;
        } else {
            left << arguments.at(i);
        }
    }
    for (qsizetype i = 0; i + 1 < left.size(); ++i) {
        QStringView option = left.at(i);
        if (option.startsWith(u"--")) option = option.mid(1);
        if (option == u"-display") {
            read.xDisplay = left.at(++i);
        } else if (option == u"-name" || option == u"-visual") {
            ++i;
        }
    }
    return read;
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
    const QtCommandLine commandLine = readQtCommandLine(environment, arguments);
    if (choosesPlatformWithoutDisplay(commandLine.platforms)) return {};
    // An empty -display is Xlib's cue to read DISPLAY.
    const bool optionNamed = !commandLine.xDisplay.isEmpty();
    const QString display = optionNamed ? commandLine.xDisplay : environment.value(QStringLiteral("DISPLAY"));
    const QString source = optionNamed ? QStringLiteral("-display") : QStringLiteral("DISPLAY");
    const QString wayland = environment.value(QStringLiteral("WAYLAND_DISPLAY"));
    const QString xTrouble = display.isEmpty() ? QString() : xDisplayTrouble(display, source, environment);
    const QString waylandTrouble = wayland.isEmpty() ? QString() : waylandDisplayTrouble(wayland, environment);
    if ((!display.isEmpty() && xTrouble.isEmpty()) || (!wayland.isEmpty() && waylandTrouble.isEmpty())) return {};

    QStringList tried;
    if (!xTrouble.isEmpty()) tried << xTrouble;
    if (!waylandTrouble.isEmpty()) tried << waylandTrouble;
    const QString why = tried.isEmpty() ? QStringLiteral("neither DISPLAY nor WAYLAND_DISPLAY is set")
                                        : tried.join(QStringLiteral("; "));
    return QStringLiteral("Quillmoor Explorer needs a graphical session, and there is no display to connect to (%1). "
                          "Start it from a desktop session, or over ssh with X forwarding (ssh -X).")
        .arg(why);
}

}  // namespace quillmoor::appkit::GraphicalSession
