// Whether a start finds a display to show its windows on, and what the program says and does without one:
// it names what is missing and ends with status 1, where Qt alone would abort.
#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <vector>

#include "../support/PrivateXServer.h"
#include "Application/GraphicalSession.h"
#include "TestPaths.h"

namespace quillmoor::appkit {
namespace {

// Exercises the display check at two depths. The first two tests call
// GraphicalSession::missingDisplay directly with a hand-built environment and argument list, and
// compare its answer with tables of cases: an empty string means a display was found, anything
// else is the message for the user. The last two start the real program as a child process and
// judge it from outside, by exit status and error output or by the window it shows. Sockets,
// cookie files and private X servers are set up per test and released by scope, so declaration
// order decides what is torn down first.
constexpr int kBoundedWaitMs = 20000;

// A display number no X server serves here.
QString unservedXDisplay() {
    // Judges by the socket file alone, without connecting: when /tmp/.X11-unix/X900 is absent the
    // answer is ":900", otherwise 901 is tried, up to 999. With all hundred names taken the result
    // is empty, which the callers assert against, because an empty name would turn their cases
    // into ones with no display named.
    for (int number = 900; number < 1000; ++number) {
        if (!QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(number))) return QStringLiteral(":%1").arg(number);
    }
    return {};
}

// A listening Unix socket at `path`, as a compositor's; closed when it goes.
class ListeningSocket {
public:
    // SOCK_CLOEXEC keeps the descriptor out of programs started while the socket is open; an
    // inherited copy would keep it listening after this object has closed its own.
    explicit ListeningSocket(const QString &path) : fd_(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray bytes = path.toLocal8Bit();
        // Copies at most one byte less than the field holds, so the zero-filled address keeps a
        // terminating null whatever the length of the path.
        std::memcpy(address.sun_path, bytes.constData(), std::min(sizeof(address.sun_path) - 1, size_t(bytes.size())));
        // A constructor returns no status, so the outcome is kept for isListening(), which the
        // test asserts before relying on the socket. Nothing here calls accept: the kernel
        // completes a Unix connection as soon as it is queued in the backlog, which is enough for
        // a client that merely connects.
        listening_ = fd_ >= 0 && ::bind(fd_, reinterpret_cast<const sockaddr *>(&address), sizeof(address)) == 0 &&
                     ::listen(fd_, 4) == 0;
    }
    ~ListeningSocket() {
        // Closing leaves the socket's file in place. The temporary folder removes it: the folder
        // is declared before the socket, so it is destroyed after it.
        if (fd_ >= 0) ::close(fd_);
    }
    // A copy would close the same descriptor a second time, possibly after the number had been
    // given to another file.
    ListeningSocket(const ListeningSocket &) = delete;
    ListeningSocket &operator=(const ListeningSocket &) = delete;
    bool isListening() const { return listening_; }

private:
    int fd_;
    bool listening_ = false;
};

TEST(GraphicalSession, ADisplayIsOneThatAnswers) {
    QTemporaryDir runtime;
    ASSERT_TRUE(runtime.isValid());
    ListeningSocket compositor(runtime.filePath(QStringLiteral("wayland-7")));
    ASSERT_TRUE(compositor.isListening());
    const QString unserved = unservedXDisplay();
    ASSERT_FALSE(unserved.isEmpty());

    struct Case {
        const char *label;
        QStringList variables;  // NAME=value
        QStringList arguments;
        const char *missing;  // part of what the user is told; empty: there is a display
    };
    // An absolute path, so the case needs no XDG_RUNTIME_DIR. Only wayland-7 is created in the
    // folder, so nothing is there to connect to at wayland-9.
    const QString gone = QStringLiteral("WAYLAND_DISPLAY=") + runtime.filePath(QStringLiteral("wayland-9"));
    // Several rows hinge on which word an option takes as its value. In "-title -platform
    // offscreen", -title takes "-platform", "offscreen" is left as a plain word and no platform is
    // chosen, so a display is still required. With XDG_SESSION_TYPE=wayland, -title takes nothing,
    // "-platform offscreen" is read as a pair and no display is needed.
    const Case cases[] = {
        {"nothing set", {}, {}, "neither DISPLAY nor WAYLAND_DISPLAY is set"},
        {"an X display nobody serves", {QStringLiteral("DISPLAY=") + unserved}, {}, "does not answer"},
        {"a compositor in the runtime folder",
         {QStringLiteral("WAYLAND_DISPLAY=wayland-7"), QStringLiteral("XDG_RUNTIME_DIR=") + runtime.path()}, {}, ""},
        {"a compositor's socket nobody serves", {gone}, {}, "does not answer"},
        {"a compositor named without a runtime folder", {QStringLiteral("WAYLAND_DISPLAY=wayland-7")}, {},
         "the socket of the Wayland display wayland-7 cannot be found: XDG_RUNTIME_DIR is not set"},
        {"a compositor named by its path needs no runtime folder",
         {QStringLiteral("WAYLAND_DISPLAY=") + runtime.filePath(QStringLiteral("wayland-7"))}, {}, ""},
        // What is not an X display name, as Xlib and xcb read one: [protocol/][host]:number[.screen].
        {"a DISPLAY that is not a display name", {QStringLiteral("DISPLAY=garbage")}, {},
         "DISPLAY \"garbage\" is not a display name"},
        {"a DISPLAY without a number", {QStringLiteral("DISPLAY=:")}, {}, "DISPLAY \":\" is not a display name"},
        {"a DISPLAY whose screen is no number", {QStringLiteral("DISPLAY=:0.x")}, {},
         "DISPLAY \":0.x\" is not a display name"},
        {"each display named says what is wrong with it",
         {QStringLiteral("DISPLAY=garbage"), QStringLiteral("WAYLAND_DISPLAY=wayland-7")}, {},
         "(DISPLAY \"garbage\" is not a display name; the socket of the Wayland display wayland-7 cannot be found"},
        {"a compositor that answers is enough",
         {QStringLiteral("DISPLAY=garbage"), QStringLiteral("WAYLAND_DISPLAY=wayland-7"),
          QStringLiteral("XDG_RUNTIME_DIR=") + runtime.path()},
         {}, ""},
        // Qt's -display names the X display in place of DISPLAY.
        {"-display that is not a display name", {}, {QStringLiteral("-display"), QStringLiteral("garbage")},
         "-display \"garbage\" is not a display name"},
        {"-display in place of DISPLAY", {QStringLiteral("DISPLAY=") + unserved},
         {QStringLiteral("-display"), QStringLiteral(":")}, "-display \":\" is not a display name"},
        {"-display written with two dashes", {}, {QStringLiteral("--display"), QStringLiteral("garbage")},
         "-display \"garbage\" is not a display name"},
        {"the last -display counts", {},
         {QStringLiteral("-display"), unserved, QStringLiteral("-display"), QStringLiteral("garbage")},
         "-display \"garbage\" is not a display name"},
        {"an empty -display leaves DISPLAY's", {QStringLiteral("DISPLAY=garbage")},
         {QStringLiteral("-display"), QString()}, "DISPLAY \"garbage\" is not a display name"},
        {"no -display written with =", {}, {QStringLiteral("-display=garbage")}, "neither DISPLAY"},
        {"the value of a QGuiApplication option is no -display", {},
         {QStringLiteral("-platformtheme"), QStringLiteral("-display"), QStringLiteral("garbage")}, "neither DISPLAY"},
        {"nor the value of X's -name", {},
         {QStringLiteral("-name"), QStringLiteral("-display"), QStringLiteral("garbage")}, "neither DISPLAY"},
        {"the offscreen platform needs none", {QStringLiteral("QT_QPA_PLATFORM=offscreen")}, {}, ""},
        {"X chosen, none there", {QStringLiteral("QT_QPA_PLATFORM=xcb")}, {}, "neither DISPLAY"},
        {"offscreen chosen on the command line", {}, {QStringLiteral("-platform"), QStringLiteral("offscreen")}, ""},
        {"the command line's choice counts", {QStringLiteral("QT_QPA_PLATFORM=offscreen")},
         {QStringLiteral("-platform"), QStringLiteral("xcb")}, "neither DISPLAY"},
        // The command line as QGuiApplication reads it.
        {"offscreen chosen with two dashes", {}, {QStringLiteral("--platform"), QStringLiteral("offscreen")}, ""},
        {"no choice written with =", {}, {QStringLiteral("-platform=offscreen")}, "neither DISPLAY"},
        {"no choice written with two dashes and =", {}, {QStringLiteral("--platform=offscreen")}, "neither DISPLAY"},
        {"no choice with three dashes", {}, {QStringLiteral("---platform"), QStringLiteral("offscreen")},
         "neither DISPLAY"},
        {"the last choice counts", {},
         {QStringLiteral("-platform"), QStringLiteral("offscreen"), QStringLiteral("--platform"), QStringLiteral("xcb")},
         "neither DISPLAY"},
        {"a choice without a name leaves the environment's", {QStringLiteral("QT_QPA_PLATFORM=offscreen")},
         {QStringLiteral("-platform")}, ""},
        {"the value of another Qt option is no choice", {},
         {QStringLiteral("-platformtheme"), QStringLiteral("-platform"), QStringLiteral("offscreen")}, "neither DISPLAY"},
        {"X's -title takes a value where X comes first", {},
         {QStringLiteral("-title"), QStringLiteral("-platform"), QStringLiteral("offscreen")}, "neither DISPLAY"},
        {"and none in a Wayland session", {QStringLiteral("XDG_SESSION_TYPE=wayland")},
         {QStringLiteral("-title"), QStringLiteral("-platform"), QStringLiteral("offscreen")}, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // Starts empty rather than as a copy of the test's own environment, so a display on the
        // machine running the tests cannot change a result.
        QProcessEnvironment environment;
        for (const QString &variable : c.variables) {
            // Splits at the first equals sign and keeps any later ones in the value:
            // "DISPLAY=:900" gives DISPLAY and ":900", while "A=b=c" would give A and "b=c".
            environment.insert(variable.section(u'=', 0, 0), variable.section(u'=', 1));
        }
        const QString missing = GraphicalSession::missingDisplay(environment, c.arguments);
        // The empty expectation needs its own branch: every string contains the empty string, so
        // the contains() check below would pass whatever message came back.
        if (*c.missing == '\0') {
            EXPECT_TRUE(missing.isEmpty()) << missing.toStdString();
        } else {
            EXPECT_TRUE(missing.contains(QString::fromLatin1(c.missing))) << missing.toStdString();
            EXPECT_TRUE(missing.contains(QStringLiteral("graphical session"))) << missing.toStdString();
        }
    }
}

// An X authority file whose one cookie serves any display.
void writeCookie(const QString &path, const QByteArray &cookie) {
    // Writes a field as a two-byte length, high byte first, followed by its bytes. The 18
    // characters of the protocol name are preceded by 00 12 in hex, a 16-byte cookie by 00 10, and
    // an empty field is just 00 00.
    const auto counted = [](const QByteArray &bytes) {
        return QByteArray(1, char(bytes.size() >> 8)) + char(bytes.size() & 0xff) + bytes;
    };
    QFile file(path);
    // A failed ASSERT returns from this helper but not from the test that called it, so callers
    // wrap the call in ASSERT_NO_FATAL_FAILURE to stop there too.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The entry is the wildcard address family, an empty address, an empty display number, the
    // protocol name and the cookie. With a 16-byte cookie that makes 2 + 2 + 2 + 20 + 18 = 44
    // bytes. The explicit length 2 and the counted fields matter because the data is binary. The
    // file is flushed and closed when it goes out of scope.
    file.write(QByteArray("\xff\xff", 2) + counted({}) + counted({}) + counted("MIT-MAGIC-COOKIE-1") + counted(cookie));
}

// Stops a process while it lives: a stopped server accepts connections and never answers them.
class Stopped {
public:
    explicit Stopped(qint64 pid) : pid_(pid) {
        // The guard matters because kill() gives other meanings to pids that are not positive: 0
        // would stop the test's own process group.
        if (pid_ > 0) ::kill(pid_t(pid_), SIGSTOP);
    }
    ~Stopped() {
        // A stopped process does not act on an ordinary termination request until it is continued,
        // so it has to be resumed before whoever owns it tries to end it.
        if (pid_ > 0) ::kill(pid_t(pid_), SIGCONT);
    }
    Stopped(const Stopped &) = delete;
    Stopped &operator=(const Stopped &) = delete;

private:
    qint64 pid_;
};

TEST(GraphicalSession, AnXDisplayIsOneWhoseServerServesUsTheScreenNamed) {
    QTemporaryDir cookies;
    ASSERT_TRUE(cookies.isValid());
    const QString own = cookies.filePath(QStringLiteral("own"));
    const QString other = cookies.filePath(QStringLiteral("other"));
    // Both cookies have the same length and differ in content, so the server's refusal of the
    // second is about its value. The first must be on disk before the guarded server starts, since
    // that server is given the file on its command line.
    ASSERT_NO_FATAL_FAILURE(writeCookie(own, QByteArray(16, '\x5a')));
    ASSERT_NO_FATAL_FAILURE(writeCookie(other, QByteArray(16, '\x33')));
    quillmoor::testing::PrivateXServer open;
    quillmoor::testing::PrivateXServer guarded({QStringLiteral("-auth"), own});
    quillmoor::testing::PrivateXServer halted;
    if (open.display().isEmpty() || guarded.display().isEmpty() || halted.display().isEmpty()) {
        GTEST_SKIP() << "no X server could be started";
    }
    // Must be a named object declared after the server: it then lasts through all the cases and is
    // destroyed first, resuming the server before the server's own object goes. An unnamed
    // temporary would resume it at the end of this statement.
    const Stopped stopped(halted.processId());

    const QString unserved = unservedXDisplay();
    ASSERT_FALSE(unserved.isEmpty());

    struct Case {
        const char *label;
        QString display;    // DISPLAY; none when empty
        QString authority;  // XAUTHORITY; none when empty
        QStringList told;   // parts of what the user is told; none: there is a display
        QStringList arguments{};
    };
    const QStringList dash{QStringLiteral("-display")};
    // A server with one screen has just screen 0, so ".0" is served and ".7" is refused. For a
    // server at ":5" the expected text reads "the X display :5.7 has no screen 7 (its server has 1
    // screen)".
    const Case cases[] = {
        {"a server's only screen", open.display(), {}, {}},
        {"the same screen named", open.display() + QStringLiteral(".0"), {}, {}},
        {"a screen the server has not", open.display() + QStringLiteral(".7"), {},
         {QStringLiteral("the X display %1.7 has no screen 7 (its server has 1 screen)").arg(open.display())}},
        {"a server that wants a cookie, given none", guarded.display(), {},
         {QStringLiteral("the X display %1 refused the connection: not authorised").arg(guarded.display()),
          QStringLiteral("Authorization required")}},
        {"a server that wants a cookie, given another", guarded.display(), other,
         {QStringLiteral("the X display %1 refused the connection: not authorised").arg(guarded.display()),
          QStringLiteral("(\"Invalid MIT-MAGIC-COOKIE-1 key\")")}},
        {"a server that wants a cookie, given its own", guarded.display(), own, {}},
        {"a server that never answers", halted.display(), {},
         {QStringLiteral("the X display %1 does not answer").arg(halted.display())}},
        // Qt's -display names the display in place of DISPLAY, which need not be set.
        {"-display names the server, DISPLAY none", {}, {}, {}, dash + QStringList{open.display()}},
        {"-display in place of a DISPLAY nobody serves", unserved, {}, {}, dash + QStringList{open.display()}},
        {"-display names a screen the server has not", {}, {},
         {QStringLiteral("the X display %1.7 has no screen 7 (its server has 1 screen)").arg(open.display())},
         dash + QStringList{open.display() + QStringLiteral(".7")}},
        {"-display in place of a DISPLAY that serves", open.display(), {},
         {QStringLiteral("the X display %1 refused the connection: not authorised").arg(guarded.display())},
         dash + QStringList{guarded.display()}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        QProcessEnvironment environment;
        // An empty field leaves the variable unset instead of setting it to an empty value.
        if (!c.display.isEmpty()) environment.insert(QStringLiteral("DISPLAY"), c.display);
        if (!c.authority.isEmpty()) environment.insert(QStringLiteral("XAUTHORITY"), c.authority);
        const QString missing = GraphicalSession::missingDisplay(environment, c.arguments);
        if (c.told.isEmpty()) {
            EXPECT_EQ(missing, QString());
        }
        // The parts are looked for one by one, so a case can ask for both the program's wording
        // and the server's own reason without fixing the text between them. With no parts the loop
        // does nothing and the equality above is the whole check.
        for (const QString &part : c.told) {
            EXPECT_TRUE(missing.contains(part)) << missing.toStdString();
        }
    }
}

TEST(GraphicalSession, TheProgramWithoutADisplaySaysSoAndEndsWithStatusOne) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    quillmoor::testing::PrivateXServer x;
    struct Case {
        const char *label;
        QString display;  // none when empty
        QString told;
        QStringList arguments{};
        QString wayland{};  // WAYLAND_DISPLAY; none when empty
    };
    // A vector, because the last case depends on an X server that may not have started and is
    // added afterwards.
    std::vector<Case> cases{
        {"no display named", {}, QStringLiteral("neither DISPLAY nor WAYLAND_DISPLAY is set")},
        // Qt would abort blaming the installation for each of these.
        {"a DISPLAY that is not a display name", QStringLiteral("garbage"),
         QStringLiteral("(DISPLAY \"garbage\" is not a display name)")},
        {"-display that is not a display name", {}, QStringLiteral("(-display \"garbage\" is not a display name)"),
         {QStringLiteral("-display"), QStringLiteral("garbage")}},
        {"a compositor named without a runtime folder", {},
         QStringLiteral("(the socket of the Wayland display wayland-0 cannot be found: XDG_RUNTIME_DIR is not set)"),
         {}, QStringLiteral("wayland-0")},
    };
    // Qt connects, finds no such screen and aborts.
    if (!x.display().isEmpty()) {
        cases.push_back(
            {"a screen the server has not", x.display() + QStringLiteral(".7"), QStringLiteral("has no screen 7")});
    }
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Any of the first four could change the outcome: a desktop's display would be found, a
        // runtime folder would give wayland-0 a place to be looked up, and an offscreen platform
        // would need no display at all.
        for (const char *name :
             {"DISPLAY", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR", "QT_QPA_PLATFORM", "DBUS_SESSION_BUS_ADDRESS"}) {
            environment.remove(QString::fromLatin1(name));
        }
        if (!c.display.isEmpty()) environment.insert(QStringLiteral("DISPLAY"), c.display);
        if (!c.wayland.isEmpty()) environment.insert(QStringLiteral("WAYLAND_DISPLAY"), c.wayland);
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path());
        QProcess program;
        program.setProcessEnvironment(environment);
        // Runs in the child between fork and exec, where little more than bare system calls is
        // allowed. The setting survives the exec, so the kernel kills the program if the test dies
        // before it.
        program.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
        program.start(QString::fromLocal8Bit(quillmoor::testing::explorerBinary()), c.arguments);
        ASSERT_TRUE(program.waitForFinished(kBoundedWaitMs));
        // An abort ends the process by a signal, which is reported as CrashExit; the exit code
        // means something only after a normal exit.
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 1);
        const QString said = QString::fromLocal8Bit(program.readAllStandardError());
        EXPECT_TRUE(said.contains(QStringLiteral("needs a graphical session"))) << said.toStdString();
        EXPECT_TRUE(said.contains(c.told)) << said.toStdString();
        // The word comes from Qt's own message about a platform plugin that failed to load, so its
        // absence shows that the program spoke up before Qt gave up.
        EXPECT_FALSE(said.contains(QStringLiteral("Reinstalling"))) << said.toStdString();
    }
    // Skipping here rather than at the top lets the four cases that need no server run first; a
    // failure among them still counts as a failure.
    if (x.display().isEmpty()) GTEST_SKIP() << "no X server could be started for a screen it has not";
}

// Qt's -display names the X display in place of DISPLAY: a start with it, and no DISPLAY, shows its window there.
TEST(GraphicalSession, TheProgramShowsItsWindowOnTheDisplayItsDisplayOptionNames) {
    const QString xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
    if (xdotool.isEmpty()) GTEST_SKIP() << "xdotool is not installed";
    quillmoor::testing::PrivateXServer x;
    if (x.display().isEmpty()) GTEST_SKIP() << "no X server could be started";
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // No session bus: the start runs alone, never meeting the desktop's running instance.
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "DBUS_SESSION_BUS_ADDRESS", "QLM_UI_TEST",
                             "QLM_SCREENSHOT_MODE"}) {
        environment.remove(QString::fromLatin1(name));
    }
    for (const char *folder : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR"}) {
        const QString path = home.filePath(QString::fromLatin1(folder));
        ASSERT_TRUE(QDir().mkpath(path));
        // The runtime folder is expected to be accessible to its owner alone, and mkpath leaves
        // the permissions to the umask.
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        environment.insert(QString::fromLatin1(folder), path);
    }
    QProcess program;
    program.setProcessEnvironment(environment);
    program.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    program.start(QString::fromLocal8Bit(quillmoor::testing::explorerBinary()),
                  {QStringLiteral("-display"), x.display()});
    ASSERT_TRUE(program.waitForStarted(kBoundedWaitMs));
    // Read after waitForStarted, since processId() is 0 until the process runs.
    const QString pid = QString::number(program.processId());
    // The search prints the ids of matching windows, so any output beyond white space means one
    // was found. The pid ties the match to this program, and the anchors demand the whole title.
    const auto windowShows = [&] {
        const QString found = x.run(xdotool, {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                              QStringLiteral("--pid"), pid, QStringLiteral("--name"),
                                              QStringLiteral("^Quillmoor Explorer$")});
        return !found.trimmed().isEmpty();
    };
    // Ends early when the program does, so a failed start need not use up the full wait. That
    // makes the result true in both cases, which is why the state is checked next and the window
    // is searched for once more.
    const bool shown =
        QTest::qWaitFor([&] { return program.state() != QProcess::Running || windowShows(); }, kBoundedWaitMs);
    EXPECT_EQ(program.state(), QProcess::Running) << program.readAllStandardError().toStdString();
    EXPECT_TRUE(shown && windowShows());
    program.terminate();
    // Asks politely first and forces the end after 20 seconds; the second wait collects the killed
    // process before its QProcess is destroyed.
    if (!program.waitForFinished(kBoundedWaitMs)) {
        program.kill();
        program.waitForFinished(kBoundedWaitMs);
    }
}

}  // namespace
}  // namespace quillmoor::appkit
