// An X server of the test's own (Xvfb), on a display number that no other server holds, and the X clients a
// test runs on it. Both die with the test should it abort.
#pragma once

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTest>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace quillmoor::testing {

class PrivateXServer {
public:
    static constexpr int kWaitMs = 20000;

    // `options` go to the server beside the display number (`-auth FILE`, for a server that wants a cookie).
    explicit PrivateXServer(const QStringList &options = {}) {
        if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty()) return;
        // Tests that start at once take turns at choosing a number: Xvfb's own lock lets two servers started at
        // the same moment both run on one number, each believed its own by its test.
        const int turn = ::open("/tmp/.qlm-test-xvfb-turn", O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (turn >= 0) {
            while (::flock(turn, LOCK_EX) != 0 && errno == EINTR) {
            }
        }
        for (int number = 140; number < 190 && display_.isEmpty(); ++number) {
            const QString socket = QStringLiteral("/tmp/.X11-unix/X%1").arg(number);
            if (QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(number)) || QFile::exists(socket)) continue;
            server_.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
            // Without -noreset the server resets whenever its last client leaves, and a client that connects
            // meanwhile (a test's next step) is turned away.
            const QStringList arguments{QStringLiteral(":%1").arg(number), QStringLiteral("-screen"),
                                        QStringLiteral("0"),               QStringLiteral("1280x800x24"),
                                        QStringLiteral("-nolisten"),       QStringLiteral("tcp"),
                                        QStringLiteral("-noreset")};
            server_.start(QStringLiteral("Xvfb"), arguments + options);
            if (!server_.waitForStarted(kWaitMs)) break;
            const bool up = QTest::qWaitFor(
                [&] { return QFile::exists(socket) || server_.state() == QProcess::NotRunning; }, kWaitMs);
            // A server started by another program may have taken the number meanwhile: the socket is then
            // its, and the lock names which server holds the number.
            if (up && server_.state() == QProcess::Running && lockHolder(number) == server_.processId()) {
                display_ = QStringLiteral(":%1").arg(number);
            } else {
                server_.kill();  // another server took the number first
                server_.waitForFinished(kWaitMs);
            }
        }
        if (turn >= 0) ::close(turn);
    }
    ~PrivateXServer() {
        if (server_.state() == QProcess::NotRunning) return;
        server_.terminate();
        if (!server_.waitForFinished(kWaitMs)) {
            server_.kill();
            server_.waitForFinished(kWaitMs);
        }
    }
    PrivateXServer(const PrivateXServer &) = delete;
    PrivateXServer &operator=(const PrivateXServer &) = delete;

    // Empty when no server could be started.
    const QString &display() const { return display_; }
    qint64 processId() const { return server_.processId(); }

    // Runs an X client (xdotool) on this display to its end; its standard output.
    QString run(const QString &program, const QStringList &arguments) const {
        QProcess client;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), display_);
        client.setProcessEnvironment(environment);
        client.start(program, arguments);
        client.waitForFinished(kWaitMs);
        return QString::fromUtf8(client.readAllStandardOutput());
    }

private:
    // The process that holds display `number`, as its lock file names it; 0 when none can be read.
    static qint64 lockHolder(int number) {
        QFile lock(QStringLiteral("/tmp/.X%1-lock").arg(number));
        return lock.open(QIODevice::ReadOnly) ? lock.readAll().trimmed().toLongLong() : 0;
    }

    QProcess server_;
    QString display_;
};

}  // namespace quillmoor::testing
